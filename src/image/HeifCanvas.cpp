// The canvas sizes that HEIF's derived images (a grid of tiles, an overlay) declare in their own
// item data. libheif allocates such a canvas at the declared size before decoding anything and
// without checking it against the image's stored size, so a small file could ask for gigabytes;
// the sizes are read and checked here first. Only the boxes that lead to them are read, each
// field against the end of its box.
#include "CodecDetail.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace lmd::codec {

namespace {

class tReader {
public:
    tReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Has(size_t n) const { return n <= size_ - pos_; }
    size_t Pos() const { return pos_; }
    size_t Left() const { return size_ - pos_; }
    void Skip(size_t n) { pos_ += std::min(n, Left()); }
    // Reads an n-byte big-endian number (n = 0 ... 8); nothing when the data ends first.
    std::optional<uint64_t> Number(size_t n) {
        if (!Has(n)) return std::nullopt;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return v;
    }
    const uint8_t* Here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct tBox {
    uint32_t type = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

constexpr uint32_t FourCc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// The boxes of a range, in order; reading stops at the first one that does not fit.
std::vector<tBox> Boxes(const uint8_t* data, size_t size) {
    std::vector<tBox> boxes;
    tReader r(data, size);
    while (r.Left() >= 8) {
        const size_t start = r.Pos();
        uint64_t length = *r.Number(4);
        const uint32_t type = static_cast<uint32_t>(*r.Number(4));
        if (length == 1) {
            const auto large = r.Number(8);
            if (!large) break;
            length = *large;
        } else if (length == 0) {
            length = size - start;
        }
        const size_t header = r.Pos() - start;
        if (length < header || length > size - start) break;
        boxes.push_back({type, data + r.Pos(), static_cast<size_t>(length - header)});
        r.Skip(length - header);
    }
    return boxes;
}

const tBox* Find(const std::vector<tBox>& boxes, uint32_t type) {
    for (const tBox& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

// Item numbers of the derived images that declare a canvas ('grid', 'iovl'), from 'iinf'.
std::map<uint32_t, uint32_t> DerivedItems(const tBox& iinf) {
    std::map<uint32_t, uint32_t> items;
    tReader r(iinf.body, iinf.size);
    const auto version = r.Number(1);
    r.Skip(3);
    if (!version || !r.Number(*version == 0 ? 2 : 4)) return items;
    for (const tBox& infe : Boxes(r.Here(), r.Left())) {
        if (infe.type != FourCc("infe")) continue;
        tReader e(infe.body, infe.size);
        const auto v = e.Number(1);
        e.Skip(3);
        if (!v || *v < 2) continue; // older entries carry no item type
        const auto id = e.Number(*v == 2 ? 2 : 4);
        e.Skip(2); // protection index
        const auto type = e.Number(4);
        if (id && type && (*type == FourCc("grid") || *type == FourCc("iovl")))
            items[static_cast<uint32_t>(*id)] = static_cast<uint32_t>(*type);
    }
    return items;
}

// The first bytes of an item's data (as much as a canvas description needs), from 'iloc'.
std::map<uint32_t, std::vector<uint8_t>> ItemHeads(const tBox& iloc, const tBox* idat,
                                                   const uint8_t* file, size_t fileSize,
                                                   const std::map<uint32_t, uint32_t>& wanted) {
    constexpr size_t kHead = 32;
    std::map<uint32_t, std::vector<uint8_t>> heads;
    tReader r(iloc.body, iloc.size);
    const auto version = r.Number(1);
    r.Skip(3);
    const auto sizes = r.Number(2);
    if (!version || !sizes || *version > 2) return heads;
    const size_t offsetSize = (*sizes >> 12) & 15, lengthSize = (*sizes >> 8) & 15;
    const size_t baseSize = (*sizes >> 4) & 15, indexSize = *version >= 1 ? (*sizes & 15) : 0;
    const auto count = r.Number(*version < 2 ? 2 : 4);
    if (!count) return heads;
    for (uint64_t i = 0; i < *count; ++i) {
        const auto id = r.Number(*version < 2 ? 2 : 4);
        uint64_t method = 0;
        if (*version >= 1) {
            const auto m = r.Number(2);
            if (!m) break;
            method = *m & 15;
        }
        const auto reference = r.Number(2);
        const auto base = r.Number(baseSize);
        const auto extents = r.Number(2);
        if (!id || !reference || !base || !extents) break;
        std::vector<uint8_t> head;
        for (uint64_t k = 0; k < *extents; ++k) {
            if (indexSize && !r.Number(indexSize)) return heads;
            const auto offset = r.Number(offsetSize), length = r.Number(lengthSize);
            if (!offset || !length) return heads;
            if (!wanted.count(static_cast<uint32_t>(*id)) || head.size() >= kHead) continue;
            const uint8_t* from = method == 1 ? (idat ? idat->body : nullptr) : file;
            const size_t available = method == 1 ? (idat ? idat->size : 0) : fileSize;
            if (!from || method > 1) continue;
            const uint64_t start = *base + *offset;
            // A length of 0 means "to the end of the data".
            const uint64_t want = *length == 0 ? available : *length;
            if (start < *base || start >= available) continue;
            const size_t n = static_cast<size_t>(
                std::min<uint64_t>({want, available - start, kHead - head.size()}));
            head.insert(head.end(), from + start, from + start + n);
        }
        if (wanted.count(static_cast<uint32_t>(*id))) heads[static_cast<uint32_t>(*id)] = head;
    }
    return heads;
}

void CheckCanvas(uint32_t type, const std::vector<uint8_t>& head) {
    tReader r(head.data(), head.size());
    r.Skip(1); // version
    const auto flags = r.Number(1);
    if (!flags) return;
    if (type == FourCc("grid"))
        r.Skip(2); // rows and columns
    else
        r.Skip(8); // the canvas colour
    const size_t field = (*flags & 1) ? 4 : 2;
    const auto width = r.Number(field), height = r.Number(field);
    if (width && height)
        CheckImageSize("HEIF", static_cast<long long>(*width), static_cast<long long>(*height));
}

} // namespace

void CheckHeifCanvasSizes(const uint8_t* data, size_t size) {
    const std::vector<tBox> top = Boxes(data, size);
    const tBox* meta = Find(top, FourCc("meta"));
    if (!meta || meta->size < 4) return;
    const std::vector<tBox> inside = Boxes(meta->body + 4, meta->size - 4);
    const tBox* iinf = Find(inside, FourCc("iinf"));
    const tBox* iloc = Find(inside, FourCc("iloc"));
    if (!iinf || !iloc) return;
    const std::map<uint32_t, uint32_t> derived = DerivedItems(*iinf);
    if (derived.empty()) return;
    for (const auto& [id, head] :
         ItemHeads(*iloc, Find(inside, FourCc("idat")), data, size, derived))
        CheckCanvas(derived.at(id), head);
}

} // namespace lmd::codec
