#include "LaunchItem.h"

#include <array>
#include <cstring>

LaunchItemPacker::~LaunchItemPacker()
{
    release();
}

void LaunchItemPacker::release()
{
    if (m_block && !m_block->deref())
        Data::deallocate(m_block);
    m_block = nullptr;
    m_next = nullptr;
    m_left = 0;
}

LaunchItem LaunchItemPacker::pack(const QString &code, const QString &caption, const QString &name,
                                  const QString &params)
{
    const std::array<const QString *, 4> texts{&code, &caption, &name, &params};
    qsizetype needed = 0;
    for (const QString *text : texts)
        needed += text->isEmpty() ? 0 : text->size() + 1;
    if (needed > m_left) {
        release();
        auto [header, data] = Data::allocate(std::max(needed, BlockSize));
        if (!header)
            return {code, caption, name, params}; // no memory for a block: as they are
        m_block = header;
        m_next = data;
        m_left = header->allocatedCapacity();
    }
    std::array<QString, 4> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        const QString &text = *texts[i];
        if (text.isEmpty()) {
            out[i] = text; // null or empty, as given
            continue;
        }
        std::memcpy(m_next, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        m_next[text.size()] = u'\0';
        m_block->ref(); // one reference a text
        out[i] = QString(QString::DataPointer(m_block, m_next, text.size()));
        m_next += text.size() + 1;
        m_left -= text.size() + 1;
    }
    return {std::move(out[0]), std::move(out[1]), std::move(out[2]), std::move(out[3])};
}
