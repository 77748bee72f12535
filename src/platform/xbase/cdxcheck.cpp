// The structural check of a CDX file: every page of the directory and of
// each tag walked once, with the faults found listed.
#include "platform/xbase/cdxfile.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/xbase/cdxinternal.h"

namespace kv::xbase {

using namespace cdx;

std::vector<std::string> CdxFile::faults() {
    // The file is checked as it stands, also when a write of this handle
    // failed or another writer stopped midway: both are faults of their own.
    struct AsItStands {
        bool& flag;
        bool was;
        explicit AsItStands(bool& f) : flag(f), was(f) { flag = true; }
        ~AsItStands() { flag = was; }
    } as_it_stands(reading_damaged_);
    const std::string name = path_.filename().string();
    return read_op([&]() -> std::vector<std::string> {
        std::vector<std::string> out;
        if (broken_) out.push_back("Indexdatei " + name + " ist beschädigt (Schreibfehler)"_cp);
        if (!marked_ && change_mark_found())
            out.push_back("Indexdatei " + name + " ist beschädigt (Schreibvorgang unterbrochen)"_cp);
        std::unordered_map<uint32_t, int> seen;
        try {
            load_directory();
            // A compound file is made for its tags: one without any is what a
            // build that failed midway leaves.
            if (tags_.empty()) out.push_back("Indexdatei " + name + " enthält keine Tags"_cp);
            auto mark = [&](uint32_t off) {
                if (seen[off]++) damaged(path_, "Seite doppelt verwendet");
            };
            mark(0);
            mark(kPage);
            uint32_t off = dir_root_;
            for (int depth = 0;; ++depth) {
                if (depth > kMaxDepth) damaged(path_, "Tag-Verzeichnis");
                auto p = load_page(off, kDirKeyLen, ' ', 0);
                if (p->leaf()) break;
                mark(off);
                if (p->n == 0) damaged(path_, "Tag-Verzeichnis");
                off = p->child[0];
            }
            for (; off != kNone;) {
                mark(off);
                off = load_page(off, kDirKeyLen, ' ', 0)->right;
            }
            for (auto& t : tags_) {
                mark(t->hdr_);
                mark(t->hdr_ + kPage);
            }
        } catch (const IndexError& e) {
            out.push_back(e.what());
            return out;
        }
        for (auto& t : tags_) t->check(seen, out);
        // Free pages belong to no tag.
        std::vector<uint32_t> free;
        try {
            const bool sound = free_list(free);
            for (uint32_t off : free)
                if (seen[off]++) {
                    out.push_back("Indexdatei " + name + " ist beschädigt (Freiliste: Seite "_cp + std::to_string(off) +
                                  " doppelt verwendet)");
                    break;
                }
            if (!sound) out.push_back("Indexdatei " + name + " ist beschädigt (Freiliste)"_cp);
        } catch (const IndexError& e) {
            out.push_back(e.what());
        }
        return out;
    });
}

void CdxFile::check() {
    std::vector<std::string> f = faults();
    if (!f.empty()) throw IndexDamage(f.front());
}

void CdxTag::check(std::unordered_map<uint32_t, int>& seen, std::vector<std::string>& faults) {
    const auto before = seen;
    std::vector<std::string> found;
    check_with(seen, fill(), found);
    // Without its table a tag's key type is not known, and numeric and date
    // keys are padded with zero bytes, not blanks: such a tag is sound when
    // its keys are in order read either way.
    if (!found.empty() && !type_known_ && key_len_ > 1) {
        auto again = before;
        std::vector<std::string> zero;
        check_with(again, '\0', zero);
        if (zero.empty()) {
            seen = std::move(again);
            found.clear();
        }
    }
    faults.insert(faults.end(), found.begin(), found.end());
}

void CdxTag::check_with(std::unordered_map<uint32_t, int>& seen, char fill, std::vector<std::string>& faults) {
    // Faults of the keys are listed (a few per tag) and the walk goes on;
    // a page that cannot be read ends the tag's check.
    constexpr std::size_t kMaxFaults = 20;
    const std::size_t first_fault = faults.size();
    auto fault = [&](uint32_t off, const char* what) {
        if (faults.size() - first_fault < kMaxFaults)
            faults.push_back("Tag " + name_ + ": Indexdatei " + f_.path_.filename().string() + " ist beschädigt ("_cp +
                             what + ", Seite " + std::to_string(off) + ")");
    };
    try {
        load_header();
        const int kl = key_len_;
        auto read = [&](uint32_t off) { return f_.load_page(off, kl, fill, hdr_); };
        struct Span {
            std::string first_key, last_key;
            uint32_t first_rec = 0, last_rec = 0;
            bool any = false;
        };
        std::vector<uint32_t> leaves;
        int leaf_depth = -1;
        auto visit = [&](auto&& self, uint32_t off, int depth) -> Span {
            if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
            if (seen[off]++) damaged(f_.path_, "Seite doppelt verwendet");
            PagePtr p = read(off);
            if (!entries_rise(*p, kl)) fault(off, "Schluesselfolge");
            Span s;
            if (p->leaf()) {
                if (leaf_depth < 0) leaf_depth = depth;
                else if (leaf_depth != depth) fault(off, "Blatttiefe");
                leaves.push_back(off);
                if (p->n == 0) return s;
                s = {std::string(p->key(0, kl)), std::string(p->key(p->n - 1, kl)), p->rec.front(), p->rec.back(), true};
                return s;
            }
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
            for (int i = 0; i < p->n; ++i) {
                const uint32_t child = p->child[std::size_t(i)];
                Span c = self(self, child, depth + 1);
                if (!c.any) {
                    fault(child, "leere Blattseite");
                    continue;
                }
                // The parent's key is its child's last key; the next child starts above it.
                // So for the leaves below and for an interior child's own keys, as the engine checks on the way down.
                PagePtr cp = read(child);
                if (outside_entry(*p, i, kl, c.first_key, c.first_rec, c.last_key, c.last_rec) ||
                    (!cp->leaf() &&
                     outside_entry(*p, i, kl, cp->key(0, kl), cp->rec.front(), cp->key(cp->n - 1, kl), cp->rec.back())))
                    fault(child, "Innenschluessel");
                if (!s.any) {
                    s.first_key = c.first_key;
                    s.first_rec = c.first_rec;
                    s.any = true;
                }
                s.last_key = c.last_key;
                s.last_rec = c.last_rec;
            }
            return s;
        };
        visit(visit, root_, 0);
        // The leaf chain runs through the leaves in tree order, and keys rise along it.
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            PagePtr p = read(leaves[i]);
            if (p->left != (i ? leaves[i - 1] : kNone) || p->right != (i + 1 < leaves.size() ? leaves[i + 1] : kNone))
                fault(leaves[i], "Blattkette");
            else if (i && p->n > 0) {
                PagePtr q = read(leaves[i - 1]);
                if (q->n > 0 && compare_entry(q->key(q->n - 1, kl), q->rec.back(), p->key(0, kl), p->rec.front()) >= 0)
                    fault(leaves[i], "Blattkette");
            }
        }
    } catch (const IndexError& e) {
        faults.push_back("Tag " + name_ + ": " + e.what());
    }
}

} // namespace kv::xbase
