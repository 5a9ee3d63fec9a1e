#include "LaunchItem.h"

#include <array>
#include <cstring>

LaunchItem LaunchItem::packed(const QString &code, const QString &caption, const QString &name,
                              const QString &params)
{
    const std::array<const QString *, 4> texts{&code, &caption, &name, &params};
    qsizetype total = 0;
    int shared = 0;
    for (const QString *text : texts) {
        if (!text->isEmpty()) {
            total += text->size() + 1;
            ++shared;
        }
    }
    using Data = QTypedArrayData<char16_t>;
    auto [header, data] = shared > 1 ? Data::allocate(total) : QPair<Data *, char16_t *>();
    if (!header)
        return {code, caption, name, params}; // nothing to share, or no memory for it
    // One reference a text: the block goes when the last text lets it go.
    for (int k = 1; k < shared; ++k)
        header->ref();
    std::array<QString, 4> out;
    char16_t *at = data;
    for (size_t i = 0; i < texts.size(); ++i) {
        const QString &text = *texts[i];
        if (text.isEmpty()) {
            out[i] = text; // null or empty, as given
            continue;
        }
        std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        at[text.size()] = u'\0';
        out[i] = QString(QString::DataPointer(header, at, text.size()));
        at += text.size() + 1;
    }
    return {std::move(out[0]), std::move(out[1]), std::move(out[2]), std::move(out[3])};
}
