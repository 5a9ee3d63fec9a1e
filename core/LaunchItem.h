#pragma once

#include <QString>

// One catalogue entry: the code the user types and what it opens.
struct LaunchItem
{
    QString LaunchCode;
    QString AppCaption;
    QString AppName;
    QString AppParams;

    friend bool operator==(const LaunchItem &, const LaunchItem &) = default;
};

// Makes the items of a loaded catalogue with their texts side by side in
// shared blocks of memory, each text ending in its own terminator: a block
// of its own for each of four texts would take more for its header and the
// allocator's share than for the text. The texts behave as any others: a
// change to one copies it first (or changes it in place once it is the last
// of its block). A block goes when its last text does.
class LaunchItemPacker
{
public:
    LaunchItemPacker() = default;
    ~LaunchItemPacker();
    LaunchItemPacker(const LaunchItemPacker &) = delete;
    LaunchItemPacker &operator=(const LaunchItemPacker &) = delete;

    LaunchItem pack(const QString &code, const QString &caption, const QString &name,
                    const QString &params);

    // Characters of one block: some hundred items (a larger item has a block of its own).
    static constexpr qsizetype BlockSize = 4096;

private:
    using Data = QTypedArrayData<char16_t>;
    void release();
    Data *m_block = nullptr; // the block being filled, with a reference of its own
    char16_t *m_next = nullptr;
    qsizetype m_left = 0;
};
