/*
 * Turns pages of a compound index file into decoded objects and back, and keeps what all its tags
 * share: the tag directory, the list of free pages and the mark naming the table. Decoded pages
 * live in one cache keyed by offset, so code that overwrites a page's bytes directly has to drop
 * the cached copy. The directory is read once and again after drop_cache or write_directory
 * cleared its flag; tag objects are then matched to it by name. Taking and freeing pages compares
 * against the directory root, which must be known by then.
 */
#include "platform/xbase/cdxfile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxinternal.h"
#include "platform/xbase/cdxpages.h"

namespace kv::xbase {

using namespace cdx;

namespace {

// The mark takes at most 4 + 400 bytes from offset 64 and so ends at 468, below the change mark at
// 480. A larger kMarkMax would run into it.
constexpr int kMarkOffset = 64;   // our table mark in the directory header's reserved bytes
constexpr int kMarkMax = 400;
constexpr int kChangeMarkOffset = 480;   // after the table mark, before the directory's expression pool
constexpr int kFreeListOffset = 4;

} // namespace

CdxFile::~CdxFile() = default;

// Gives nullptr only when open_file fails; a file that opens but holds an unsound directory throws
// from load_directory instead.
std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& p, bool shared, bool read_only, long* os_code) {
    std::unique_ptr<CdxFile> f(new CdxFile());
    if (!f->open_file(p, shared, read_only)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    IndexOp op(*f, false);
    f->load_directory();
    return f;
}

// Lays out the header pages and an empty directory leaf in memory, writes them in one piece and
// reads the directory back as open does. When a write fails the operation is ended before the file
// is discarded, and the error goes on to the caller.
std::unique_ptr<CdxFile> CdxFile::create(const std::filesystem::path& p, const std::string& mark, bool shared,
                                         long* os_code, bool staged) {
    std::unique_ptr<CdxFile> f(new CdxFile());
    if (!f->create_file(p, staged)) {
        if (os_code) *os_code = f->file_.last_error();
        return nullptr;
    }
    f->shared_ = shared;
    std::vector<uint8_t> b(kHeader + kPage, 0);
    put32(b.data(), kHeader);
    put16(b.data() + 12, kDirKeyLen);
    b[14] = 0xE0;
    b[15] = 1;
    put16(b.data() + 16, uint16_t(kHeader));
    put16(b.data() + 18, uint16_t(kPage));
    std::string m = std::string(kTableMark) + mark.substr(0, kMarkMax);
    std::memcpy(b.data() + kMarkOffset, m.data(), m.size());
    // Empty key and FOR expressions of the directory.
    put16(b.data() + 504, 1);
    put16(b.data() + 506, 1);
    put16(b.data() + 508, 0);
    put16(b.data() + 510, 1);
    CdxPage root;
    root.off = kHeader;
    root.attr = 3;
    encode(root, kDirKeyLen, ' ', b.data() + kHeader);
    f->size_ = 0;
    f->begin(true);
    try {
        f->write_exact(0, b.data(), b.size());
    } catch (...) {
        f->end(true);
        f->discard();
        throw;
    }
    f->end(true);
    // The head's change counter, written as the operation ends, failed: the file is not made.
    if (f->write_failed()) {
        const IndexWriteError e = f->write_refused();
        f->discard();
        throw e;
    }
    f->map_head();
    IndexOp op(*f, false);
    f->load_directory();
    return f;
}

uint64_t CdxFile::change_mark_offset() const { return kChangeMarkOffset; }

// The tag objects themselves stay, since callers hold pointers to them; only their headers count
// as unread. The new generation makes positions remembered by the tags invalid.
void CdxFile::drop_cache() {
    cache_.clear();
    dir_loaded_ = false;
    ++gen_;
    ++reloads_;
    for (auto& t : tags_) t->loaded_ = false;
}

// An interior page holds full keys and serves any fill byte. A cached leaf was expanded with one
// fill byte, so asking for another falls through and decodes it anew, replacing the cache entry;
// holders of the former object keep it.
std::shared_ptr<CdxPage> CdxFile::load_page(uint32_t off, int kl, char fill, uint32_t owner) {
    auto it = cache_.find(off);
    if (it != cache_.end()) {
        // A page belongs to one tag: reached from another, a pointer is damaged.
        if (it->second->owner != owner || it->second->kl != kl) damaged(path_, "Seitenzeiger");
        if (!it->second->leaf() || it->second->fill == fill) return it->second;
    }
    // The sum is taken in 64 bits: for offset 0xFFFFFE00, adding 512 in 32 bits would wrap to 0
    // and pass as inside the file.
    if (off < kPage || off % kPage != 0 || !within(uint64_t(off) + kPage)) damaged(path_, "Seitenzeiger");
    uint8_t b[kPage];
    read_exact(off, b, kPage);
    return decode_page(off, kl, fill, owner, b);
}

std::shared_ptr<CdxPage> CdxFile::decode_page(uint32_t off, int kl, char fill, uint32_t owner, const uint8_t* b) {
    auto p = std::make_shared<CdxPage>();
    p->off = off;
    p->owner = owner;
    p->kl = kl;
    p->fill = fill;
    // Cached only after decoding, so a page that throws here leaves no half-filled entry behind.
    decode(*p, b, path_);
    cache_[off] = p;
    return p;
}

void CdxFile::page_head(uint32_t off, uint16_t& attr, int& n) {
    if (auto it = cache_.find(off); it != cache_.end()) {
        attr = it->second->attr;
        n = it->second->n;
        return;
    }
    if (off < kPage || off % kPage != 0 || !within(uint64_t(off) + kPage)) damaged(path_, "Seitenzeiger");
    uint8_t b[kLeafData];
    read_exact(off, b, sizeof b);
    attr = get16(b);
    n = attr & 2 ? leaf_count(b, path_) : get16(b + 2);
}

// A page that does not fit throws before a byte is written. The cache is not touched here: the
// caller sees to it that it holds what was written.
void CdxFile::write_page(CdxPage& p, int kl, char fill) {
    uint8_t b[kPage];
    if (!encode(p, kl, fill, b)) damaged(path_, "Seite zu voll");
    write_exact(p.off, b, kPage);
    ++gen_;
}

// Takes the head of the free list and makes its successor the new head. The successor is checked
// too, because it becomes the head that the next call trusts.
uint32_t CdxFile::alloc_page() {
    // A list that points anywhere unsound is left alone: the file grows instead.
    const uint32_t head = free_head();
    if (head != 0 && free_page_ok(head)) {
        uint8_t b[4];
        read_exact(head, b, 4);
        uint32_t next = get32(b);
        if (next == kNone) next = 0;
        if (next != head && (next == 0 || free_page_ok(next))) {
            set_free_head(next);
            cache_.erase(head);
            return head;
        }
    }
    // Rounds up to a page boundary: a size of 1300 gives 1536. Only size_ grows here; the file
    // itself follows when the caller writes the page.
    uint64_t off = (size_ + kPage - 1) / kPage * kPage;
    if (off + kPage > 0xFFFFFFFFull) throw IndexError("Indexdatei " + path_.filename().string() + " wird zu groß"_cp);
    size_ = off + kPage;
    return uint32_t(off);
}

uint32_t CdxFile::free_head() {
    uint8_t b[4];
    read_exact(kFreeListOffset, b, 4);
    const uint32_t off = get32(b);
    return off == kNone ? 0 : off;
}

void CdxFile::set_free_head(uint32_t off) {
    uint8_t b[4];
    put32(b, off);
    write_exact(kFreeListOffset, b, 4);
}

bool CdxFile::free_page_ok(uint32_t off) {
    // The first two pages hold the file header; the directory's root follows.
    return off >= kHeader && off % kPage == 0 && off != dir_root_ && within(uint64_t(off) + kPage);
}

// The set of offsets seen ends a list that loops, which would otherwise be followed forever.
bool CdxFile::free_list(std::vector<uint32_t>& out) {
    out.clear();
    std::unordered_set<uint32_t> seen;
    for (uint32_t off = free_head(); off != 0 && off != kNone;) {
        if (!free_page_ok(off) || !seen.insert(off).second) return false;
        out.push_back(off);
        uint8_t b[4];
        read_exact(off, b, 4);
        off = get32(b);
    }
    return true;
}

// Pages {3072, 1536} with tail 4096 become 1536, 3072, 4096, with 1536 as head. Only the first
// word of each page is overwritten, and its cached copy goes because the page no longer belongs to
// a tree.
void CdxFile::write_free_list(std::vector<uint32_t> pages, uint32_t tail) {
    std::sort(pages.begin(), pages.end());
    uint8_t b[4];
    for (std::size_t i = 0; i < pages.size(); ++i) {
        cache_.erase(pages[i]);
        put32(b, i + 1 < pages.size() ? pages[i + 1] : tail);
        write_exact(pages[i], b, 4);
    }
    // The head last: until then the list is the one before.
    set_free_head(pages.empty() ? tail : pages.front());
}

void CdxFile::free_page(uint32_t off) {
    // A damaged list is dropped rather than continued: its pages are lost, never handed out twice.
    uint32_t head = free_head();
    if (head != 0 && !free_page_ok(head)) head = 0;
    write_free_list({off}, head);
}

// With kept {5120, 8192}, one added and free {2048, 2560, 6144, 6656}, the first header moves to
// 2048, the second to 6144, and the new one gets 0. Places must rise, because load_directory takes
// the order of header offsets as creation order. Pages handed out leave `free`, so they cannot be
// used for anything else.
std::vector<uint32_t> CdxFile::header_places(std::set<uint32_t>& free, const std::vector<uint32_t>& kept, std::size_t added) {
    std::vector<uint32_t> out;
    uint32_t above = 0;
    for (std::size_t i = 0; i < kept.size() + added; ++i) {
        uint32_t at = 0;
        if (above != kNone)
            for (auto it = free.upper_bound(above); it != free.end(); ++it)
                if (auto second = std::next(it); second != free.end() && *second == *it + kPage) {
                    at = *it;
                    break;
                }
        if (at != 0 && (i >= kept.size() || at < kept[i])) {
            free.erase(at);
            free.erase(at + kPage);
        } else if (i < kept.size()) {
            at = kept[i];
        }
        out.push_back(at);
        // Past the free pages the headers go to the end, each before its tag's pages.
        above = at != 0 ? at : kNone;
    }
    return out;
}

// The targets come from free pages, so no copy overwrites a header still to be read. The old
// headers stay intact, and the directory still naming them stays valid until it is rewritten; the
// released pages must not be reused before that.
bool CdxFile::move_headers(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& places,
                           std::vector<uint32_t>& released) {
    uint8_t h[kHeader];
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (places[i] == kept[i]) continue;
        if (!file_.read_at(kept[i], h, kHeader) || !file_.write_at(places[i], h, kHeader)) return false;
        released.push_back(kept[i]);
        released.push_back(kept[i] + kPage);
    }
    return true;
}

// Walks the tree level by level. The set starts with the header pages and the directory root, so a
// child pointer to one of them, or to a page already reached, gives up the whole tag.
std::vector<uint32_t> CdxFile::tag_pages(CdxTag& t) {
    std::vector<uint32_t> out;
    try {
        t.load_header();
        if (t.hdr_ % kPage != 0) return {};
        std::unordered_set<uint32_t> seen{t.hdr_, t.hdr_ + kPage, 0, kPage, dir_root_};
        std::vector<uint32_t> level{t.root_};
        for (int depth = 0; !level.empty(); ++depth) {
            if (depth > kMaxDepth) return {};
            std::vector<uint32_t> below;
            for (uint32_t off : level) {
                if (!seen.insert(off).second) return {};
                out.push_back(off);
                uint16_t attr = 0;
                int n = 0;
                page_head(off, attr, n);
                // A leaf has no children, so its head is enough; only interior pages are decoded.
                if (attr & 2) continue;
                auto p = t.page(off);
                if (p->n == 0) return {};
                below.insert(below.end(), p->child.begin(), p->child.end());
            }
            level.swap(below);
        }
    } catch (const IndexError&) {
        return {};
    }
    out.push_back(t.hdr_);
    out.push_back(t.hdr_ + kPage);
    return out;
}

void CdxFile::load_directory() {
    if (dir_loaded_) return;
    uint8_t h[kPage];
    read_exact(0, h, kPage);
    dir_root_ = get32(h);
    if (get16(h + 12) != kDirKeyLen) damaged(path_, "Tag-Verzeichnis");
    // Walk the directory's leaves.
    std::vector<std::pair<std::string, uint32_t>> found;
    uint32_t off = dir_root_;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged(path_, "Tag-Verzeichnis");
        auto p = load_page(off, kDirKeyLen, ' ', 0);
        if (p->leaf()) break;
        if (p->n == 0) damaged(path_, "Tag-Verzeichnis");
        off = p->child[0];
    }
    // The chain of leaves has no natural end if it is damaged into a ring, hence the bound.
    for (int guard = 0; off != kNone; ++guard) {
        if (guard > 100000) damaged(path_, "Tag-Verzeichnis");
        auto p = load_page(off, kDirKeyLen, ' ', 0);
        for (int i = 0; i < p->n; ++i) {
            std::string name = RTRIM(p->key(i, kDirKeyLen));
            while (!name.empty() && name.back() == '\0') name.pop_back();
            found.emplace_back(name, p->rec[std::size_t(i)]);
        }
        off = p->right;
    }
    // Creation order is the order of the tag headers in the file.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::unique_ptr<CdxTag>> next;
    for (auto& [name, hdr] : found) {
        if (hdr < kPage || !within(uint64_t(hdr) + kHeader)) damaged(path_, "Tag-Kopf");
        std::unique_ptr<CdxTag> t;
        // Reusing the object keeps pointers handed out by tag() and tags() usable after a reload,
        // even when the header has moved. The moved-from slot is null, which the loops over tags_
        // test for.
        for (auto& old : tags_)
            if (old && old->name_ == name) t = std::move(old);
        if (!t) t = std::make_unique<CdxTag>(*this, name, hdr);
        t->hdr_ = hdr;
        t->loaded_ = false;
        t->load_header();
        next.push_back(std::move(t));
    }
    // Tags that vanished stay as empty shells so that pointers held elsewhere stay valid.
    for (auto& old : tags_)
        if (old) {
            old->hdr_ = 0;
            retired_.push_back(std::move(old));
        }
    tags_ = std::move(next);
    // Set last, so a directory that threw is read again by the next call.
    dir_loaded_ = true;
}

std::vector<CdxTag*> CdxFile::tags() {
    return read_op([&]() -> std::vector<CdxTag*> {
        load_directory();
        std::vector<CdxTag*> r;
        for (auto& t : tags_) r.push_back(t.get());
        return r;
    });
}

CdxTag* CdxFile::tag(std::string_view name) {
    return read_op([&]() -> CdxTag* {
        load_directory();
        // Tag names are stored with at most ten characters; a longer name finds its stored form.
        std::string u = UPPER(name).substr(0, kDirKeyLen);
        for (auto& t : tags_)
            if (t->name_ == u) return t.get();
        return nullptr;
    });
}

std::string CdxFile::table_mark() {
    return read_op([&]() -> std::string {
        uint8_t b[kMarkMax + 8] = {};
        read_exact(kMarkOffset, b, sizeof b);
        if (std::memcmp(b, kTableMark, 4) != 0) return {};
        std::string s(reinterpret_cast<const char*>(b + 4), kMarkMax);
        // Cuts at the first zero byte; a mark of the full 400 characters has none and stays whole.
        s.resize(std::strlen(s.c_str()));
        return s;
    });
}

// Names are sorted and padded with blanks to the key length, as the directory is itself a tree in
// key order.
void CdxFile::write_directory(const std::vector<std::pair<std::string, uint32_t>>& entries) {
    CdxPage p;
    p.off = kHeader;
    p.attr = 3;
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    for (auto& [name, hdr] : sorted) {
        std::string k = name;
        k.resize(kDirKeyLen, ' ');
        p.keys += k;
        p.rec.push_back(hdr);
        ++p.n;
    }
    // Tested before the root pointer is changed, so too many tags leave the old directory in
    // place.
    if (!fits(p, kDirKeyLen, ' ')) throw IndexError("Zu viele Tags in " + path_.filename().string());
    // A directory another engine spread over several pages is replaced by one leaf at its usual place.
    uint8_t h[4];
    put32(h, kHeader);
    write_exact(0, h, 4);
    write_page(p, kDirKeyLen, ' ');
    // The cache may still hold the former leaf at this offset, and load_directory would read the
    // old tags from it.
    cache_.erase(kHeader);
    dir_root_ = kHeader;
    dir_loaded_ = false;
}

} // namespace kv::xbase
