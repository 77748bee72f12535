// A tag of a CDX file: walking its tree and leaf chain, counting and
// ranking by subtree sums, and putting entries in and taking them out.
#include "platform/xbase/cdxfile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/cp1252.h"
#include "platform/xbase/cdxinternal.h"
#include "platform/xbase/cdxpages.h"

namespace kv::xbase {

using namespace cdx;

namespace {
// A page that holds at most two thirds of its bytes after a removal is
// joined with its neighbours when they fit one page fewer, each filled up to
// seven eighths: room is left, so that the next entries put in do not share
// them out again at once.
constexpr int kSmallPage = int(kPage) * 2 / 3;
constexpr int kJoinedPage = int(kPage) * 7 / 8;
} // namespace

CdxTag::CdxTag(CdxFile& f, std::string name, uint32_t header) : f_(f), hdr_(header) { name_ = std::move(name); }

IndexFileBase& CdxTag::file() { return f_; }

void CdxTag::set_key_type(char t) {
    key_type_ = t;
    type_known_ = true;
    cur_leaf_.reset();
}

void CdxTag::load_header() {
    if (loaded_) return;
    if (hdr_ == 0) throw IndexError("Tag " + name_ + " gibt es nicht mehr");
    uint8_t h[kHeader];
    f_.read_exact(hdr_, h, kHeader);
    root_ = get32(h);
    key_len_ = get16(h + 12);
    if (key_len_ < 1 || key_len_ > 240) damaged(f_.path_, "Schluessellaenge");
    unique_ = h[14] & 0x01;
    descending_ = get16(h + 502) != 0;
    auto pool = [&](int pos, int len) {
        if (pos < 0 || len < 0 || pos + len > 512) return std::string();
        std::string s(reinterpret_cast<const char*>(h + 512 + pos), std::size_t(len));
        s.resize(std::strlen(s.c_str()));
        return s;
    };
    int fpos = get16(h + 504), flen = get16(h + 506), kpos = get16(h + 508), klen = get16(h + 510);
    key_expr_ = pool(kpos, klen);
    for_expr_ = (h[14] & 0x08) ? pool(fpos, flen) : std::string();
    loaded_ = true;
}

// Entries rise through a page. Bytes that decode but make no sense (keys
// overwritten in place) break that almost always, and are damage rather
// than an order silently wrong. Only once the key type gives the fill byte:
// decoded with the wrong one, sound trailing bytes could seem out of order.
CdxTag::PagePtr CdxTag::page(uint32_t off) {
    PagePtr p = f_.load_page(off, key_len_, fill(), hdr_);
    if (type_known_ && !p->in_order) {
        if (!entries_rise(*p, key_len_))
            damaged(f_.path_, p->leaf() ? "Schluesselfolge der Blattseite" : "Schluesselfolge der Innenseite");
        for (uint32_t r : p->rec)
            if (r == 0) damaged(f_.path_, "Satznummer 0");
        p->in_order = true;
    }
    return p;
}

// A parent's key is its child's last; the child's first lies above the key
// before it. A page reached from the wrong parent entry (a pointer or keys
// damaged) is found on the way down.
void CdxTag::check_child(const CdxPage& parent, int idx, const CdxPage& child) const {
    if (!type_known_ || child.n == 0) return;
    const int kl = key_len_;
    if (outside_entry(parent, idx, kl, child.key(0, kl), child.rec.front(), child.key(child.n - 1, kl), child.rec.back()))
        damaged(f_.path_, "Innenschluessel");
}

void CdxTag::set_root(uint32_t off) {
    uint8_t b[4];
    put32(b, off);
    f_.write_exact(hdr_, b, 4);
    root_ = off;
}

CdxTag::PagePtr CdxTag::tree_page(uint32_t off, int depth) {
    if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
    PagePtr p = page(off);
    if (!p->leaf() && p->n == 0) damaged(f_.path_, "leere Innenseite");
    return p;
}

CdxTag::PagePtr CdxTag::find_leaf(std::string_view key, uint32_t recno, std::vector<PathStep>* path) {
    load_header();
    uint32_t off = root_;
    PagePtr parent;
    int from = 0;
    for (int depth = 0;; ++depth) {
        PagePtr p = tree_page(off, depth);
        if (parent) check_child(*parent, from, *p);
        if (p->leaf()) return p;
        int lo = 0, hi = p->n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (compare_entry(p->key(mid, key_len_), p->rec[std::size_t(mid)], key, recno) < 0) lo = mid + 1;
            else hi = mid;
        }
        if (lo == p->n) lo = p->n - 1;
        if (path) path->push_back({p, lo});
        off = p->child[std::size_t(lo)];
        parent = p;
        from = lo;
    }
}

namespace {
int lower(const CdxPage& p, int kl, std::string_view key, uint32_t recno) {
    int lo = 0, hi = p.n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare_entry(p.key(mid, kl), p.rec[std::size_t(mid)], key, recno) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}
} // namespace

bool CdxTag::entry_at(const PagePtr& leaf, int idx, IndexEntry& out) {
    out.key.assign(leaf->key(idx, key_len_));
    out.recno = leaf->rec[std::size_t(idx)];
    remember(leaf, idx);
    return true;
}

void CdxTag::remember(const PagePtr& leaf, int idx) {
    cur_leaf_ = leaf;
    cur_idx_ = idx;
    cur_gen_ = f_.gen_;
}

// Moving to a sibling page the entries must keep rising (falling going back):
// a damaged chain that loops or jumps is reported instead of walked forever.
bool CdxTag::step_forward(PagePtr& leaf, int& idx) {
    ++idx;
    if (idx < leaf->n) return true;
    PagePtr from = leaf;
    int from_idx = leaf->n - 1;
    for (uint64_t guard = 0; idx >= leaf->n; ++guard) {
        if (leaf->right == kNone) return false;
        if (guard > f_.size_ / kPage) damaged(f_.path_, "Blattkette");
        leaf = page(leaf->right);
        idx = 0;
    }
    if (from_idx >= 0 && compare_entry(leaf->key(0, key_len_), leaf->rec[0], from->key(from_idx, key_len_),
                                       from->rec[std::size_t(from_idx)]) <= 0)
        damaged(f_.path_, "Blattkette");
    return true;
}

bool CdxTag::step_back(PagePtr& leaf, int& idx) {
    --idx;
    if (idx >= 0) return true;
    PagePtr from = leaf;
    bool had = leaf->n > 0;
    for (uint64_t guard = 0; idx < 0; ++guard) {
        if (leaf->left == kNone) return false;
        if (guard > f_.size_ / kPage) damaged(f_.path_, "Blattkette");
        leaf = page(leaf->left);
        idx = leaf->n - 1;
    }
    if (had && compare_entry(leaf->key(idx, key_len_), leaf->rec[std::size_t(idx)], from->key(0, key_len_),
                             from->rec[0]) >= 0)
        damaged(f_.path_, "Blattkette");
    return true;
}

bool CdxTag::seek_pos(std::string_view key, uint32_t recno, PagePtr& leaf, int& idx) {
    leaf = find_leaf(key, recno, nullptr);
    idx = lower(*leaf, key_len_, key, recno);
    if (idx < leaf->n) return true;
    idx = leaf->n - 1;
    return step_forward(leaf, idx);
}

CdxTag::PagePtr CdxTag::edge_leaf(bool rightmost) {
    load_header();
    uint32_t off = root_;
    PagePtr parent;
    for (int depth = 0;; ++depth) {
        PagePtr p = tree_page(off, depth);
        if (parent) check_child(*parent, rightmost ? parent->n - 1 : 0, *p);
        if (p->leaf()) return p;
        off = p->child[rightmost ? std::size_t(p->n - 1) : 0];
        parent = p;
    }
}

bool CdxTag::first(IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr p = edge_leaf(false);
        int idx = -1;
        if (!step_forward(p, idx)) return false;
        return entry_at(p, idx, out);
    });
}

bool CdxTag::last(IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr p = edge_leaf(true);
        int idx = p->n;
        if (!step_back(p, idx)) return false;
        return entry_at(p, idx, out);
    });
}

bool CdxTag::at_remembered(const IndexEntry& cur) const {
    return cur_leaf_ && cur_gen_ == f_.gen_ && cur_idx_ < cur_leaf_->n && cur_leaf_->rec[std::size_t(cur_idx_)] == cur.recno &&
           cur_leaf_->key(cur_idx_, key_len_) == cur.key;
}

bool CdxTag::next(const IndexEntry& cur, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (at_remembered(cur)) {
            leaf = cur_leaf_;
            idx = cur_idx_;
            if (!step_forward(leaf, idx)) return false;
            return entry_at(leaf, idx, out);
        }
        if (cur.recno == kNone) return false;
        if (!seek_pos(cur.key, cur.recno + 1, leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

bool CdxTag::prev(const IndexEntry& cur, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (at_remembered(cur)) {
            leaf = cur_leaf_;
            idx = cur_idx_;
        } else if (!seek_pos(cur.key, cur.recno, leaf, idx)) {
            return last(out);
        }
        if (!step_back(leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

bool CdxTag::seek(std::string_view key, uint32_t recno, IndexEntry& out) {
    return f_.read_op([&]() -> bool {
        PagePtr leaf;
        int idx;
        if (!seek_pos(key, recno, leaf, idx)) return false;
        return entry_at(leaf, idx, out);
    });
}

uint64_t CdxTag::subtree_count(uint32_t off, int depth) {
    if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
    if (auto it = counts_.find(off); it != counts_.end()) return it->second;
    uint16_t attr = 0;
    int keys = 0;
    f_.page_head(off, attr, keys);
    uint64_t n = 0;
    if (attr & 2) {
        n = uint64_t(keys);
    } else {
        PagePtr p = page(off);
        if (p->n == 0) damaged(f_.path_, "leere Innenseite");
        for (uint32_t c : p->child) n += subtree_count(c, depth + 1);
    }
    counts_[off] = n;
    return n;
}

void CdxTag::count_all() {
    load_header();
    counts_.clear();
    counts_gen_ = f_.reloads_;
    std::vector<uint32_t> level{root_};
    std::vector<PagePtr> interior;   // top down, level by level
    std::unordered_set<uint32_t> reached;
    std::vector<uint8_t> block;
    constexpr uint32_t kRun = 128;   // pages read at once
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) damaged(f_.path_, "Baumtiefe");
        std::vector<uint32_t> sorted = level;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t first = interior.size();
        auto take = [&](const PagePtr& p) {
            interior.push_back(p);
            if (p->n == 0) damaged(f_.path_, "leere Innenseite");
        };
        for (std::size_t i = 0; i < sorted.size();) {
            const uint32_t off = sorted[i];
            if (!reached.insert(off).second) damaged(f_.path_, "Seite doppelt verwendet");
            if (auto it = f_.cache_.find(off); it != f_.cache_.end()) {
                if (it->second->owner != hdr_ || it->second->kl != key_len_) damaged(f_.path_, "Seitenzeiger");
                if (it->second->leaf()) counts_[off] = uint64_t(it->second->n);
                else take(it->second);
                ++i;
                continue;
            }
            // A run of neighbouring pages nobody has read yet, read in one go.
            std::size_t j = i + 1;
            while (j < sorted.size() && j - i < kRun && sorted[j] == sorted[j - 1] + kPage &&
                   !f_.cache_.count(sorted[j]))
                ++j;
            const uint64_t end = uint64_t(sorted[j - 1]) + kPage;
            if (off < kPage || off % kPage != 0 || !f_.within(end)) damaged(f_.path_, "Seitenzeiger");
            block.resize(std::size_t(end - off));
            f_.read_exact(off, block.data(), block.size());
            for (std::size_t k = i; k < j; ++k) {
                if (k > i && !reached.insert(sorted[k]).second) damaged(f_.path_, "Seite doppelt verwendet");
                const uint8_t* b = block.data() + (sorted[k] - off);
                if (get16(b) & 2) counts_[sorted[k]] = uint64_t(leaf_count(b, f_.path_));
                else take(f_.decode_page(sorted[k], key_len_, fill(), hdr_, b));
            }
            i = j;
        }
        // The children of this level's interior pages make the next level.
        level.clear();
        for (std::size_t k = first; k < interior.size(); ++k)
            level.insert(level.end(), interior[k]->child.begin(), interior[k]->child.end());
    }
    for (std::size_t k = interior.size(); k-- > 0;) {
        uint64_t n = 0;
        for (uint32_t c : interior[k]->child) {
            auto it = counts_.find(c);
            if (it == counts_.end()) damaged(f_.path_, "Seitenzeiger");
            n += it->second;
        }
        counts_[interior[k]->off] = n;
    }
}

bool CdxTag::counts_known() const { return counts_gen_ == f_.reloads_ && !counts_.empty(); }

void CdxTag::adjust_counts(const std::vector<PathStep>& path, const PagePtr& leaf, int delta) {
    if (!counts_known()) return;
    auto add = [&](uint32_t off) {
        if (auto it = counts_.find(off); it != counts_.end()) it->second += uint64_t(int64_t(delta));
    };
    for (const PathStep& s : path) add(s.page->off);
    add(leaf->off);
}

// Both count by subtrees: a leaf tells its keys in its header, and an
// interior page's sum is kept. All sums are made at once, from large reads,
// so that the first count or rank costs the same wherever the key lies; this
// handle's own changes then adjust the sums along their path, and only
// another handle's change has them made again. A rank is a walk down the
// tree adding the sums left of it.
uint64_t CdxTag::count() {
    IndexOp op(f_, false);
    load_header();
    if (!counts_known()) count_all();
    return subtree_count(root_, 0);
}

uint64_t CdxTag::rank(std::string_view key, uint32_t recno) {
    IndexOp op(f_, false);
    load_header();
    if (!counts_known()) count_all();
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    uint64_t n = uint64_t(lower(*leaf, key_len_, key, recno));
    for (std::size_t d = 0; d < path.size(); ++d)
        for (int i = 0; i < path[d].index; ++i) n += subtree_count(path[d].page->child[std::size_t(i)], int(d) + 1);
    return n;
}

// Writes a changed page and carries the change (new last key, new siblings)
// up to the parents. A page that overflows first shares its entries with its
// neighbours, and splits only when they are full too (three full pages
// become four), so that pages stay about three quarters full or more where
// a split in halves would leave them two thirds full on the whole. New pages
// are written before anything points at them, so an interrupted split
// leaves no pointer to a page that was never written.
void CdxTag::store(std::vector<PathStep>& path, const PagePtr& p, bool at_end) {
    const int kl = key_len_;
    std::vector<PagePtr> added;   // new right siblings of p, in order
    const bool was_root = p->attr & 1;
    if (was_root && !p->leaf() && p->n == 1) {
        lower_root(p);
        return;
    }
    if (!fits(*p, kl, fill())) {
        // Appended in key order, the last leaf keeps as much as it holds;
        // not for keys so long that an interior page holds three or fewer:
        // full leaves there split again at every key put in before them,
        // and each split would reach the root.
        const bool appended = at_end && p->leaf() && p->right == kNone && children_per_page(kl) > 3;
        if (!appended && share_with_neighbours(path, p, false)) return;
        std::vector<CdxPage> parts;
        split_page(*p, kl, fill(), parts, appended);
        const uint32_t old_right = p->right;
        for (std::size_t i = 1; i < parts.size(); ++i) added.push_back(new_page(std::move(parts[i])));
        counts_.erase(p->off);   // its keys are shared out; the parent's sum stays
        p->n = parts[0].n;
        p->keys = std::move(parts[0].keys);
        p->rec = std::move(parts[0].rec);
        p->child = std::move(parts[0].child);
        p->attr &= uint16_t(~1u);
        uint32_t left = p->off;
        for (std::size_t i = 0; i < added.size(); ++i) {
            added[i]->left = left;
            added[i]->right = i + 1 < added.size() ? added[i + 1]->off : old_right;
            left = added[i]->off;
        }
        for (auto& r : added) {
            f_.write_page(*r, kl, fill());
            f_.cache_[r->off] = r;
        }
        p->right = added.front()->off;
        f_.write_page(*p, kl, fill());
        if (old_right != kNone) {
            PagePtr nb = page(old_right);
            nb->left = added.back()->off;
            f_.write_page(*nb, kl, fill());
        }
    } else {
        f_.write_page(*p, kl, fill());
    }
    if (path.empty()) {
        if (!added.empty() && was_root) {
            PagePtr root = new_page({});
            root->attr = 1;
            added.insert(added.begin(), p);
            for (const PagePtr& c : added) {
                root->keys.append(c->key(c->n - 1, kl));
                root->rec.push_back(c->rec.back());
                root->child.push_back(c->off);
                ++root->n;
            }
            f_.cache_[root->off] = root;
            // Stored (and split again when too many children came up) before the header points at it.
            store(path, root);
            if (root->attr & 1) set_root(root->off);
        }
        return;
    }
    PathStep up = path.back();
    path.pop_back();
    CdxPage& par = *up.page;
    bool changed = false;
    if (p->n > 0) {
        std::string_view mk = p->key(p->n - 1, kl);
        if (par.key(up.index, kl) != mk || par.rec[std::size_t(up.index)] != p->rec.back()) {
            std::memcpy(par.keys.data() + std::size_t(up.index) * kl, mk.data(), std::size_t(kl));
            par.rec[std::size_t(up.index)] = p->rec.back();
            changed = true;
        }
    }
    int at = up.index + 1;
    for (const PagePtr& r : added) {
        par.keys.insert(std::size_t(at) * kl, r->key(r->n - 1, kl));
        par.rec.insert(par.rec.begin() + at, r->rec.back());
        par.child.insert(par.child.begin() + at, r->off);
        ++par.n;
        ++at;
        changed = true;
    }
    if (changed) store(path, up.page);
}

CdxTag::PagePtr CdxTag::new_page(CdxPage&& content) {
    auto q = std::make_shared<CdxPage>(std::move(content));
    q->off = f_.alloc_page();
    q->owner = hdr_;
    q->kl = key_len_;
    q->fill = fill();
    return q;
}

void CdxTag::lower_root(const PagePtr& root) {
    // A root with one child: the child becomes the root, and the tree one level lower.
    PagePtr child = page(root->child[0]);
    child->attr |= 1;
    f_.write_page(*child, key_len_, fill());
    set_root(child->off);
    f_.cache_.erase(root->off);
    counts_.erase(root->off);
    f_.free_page(root->off);
}

void CdxTag::unlink_empty(std::vector<PathStep>& path, const PagePtr& p) {
    const int kl = key_len_;
    if (path.empty()) {
        // The root emptied: it becomes an empty leaf.
        p->attr = 3;
        p->n = 0;
        p->keys.clear();
        p->rec.clear();
        p->child.clear();
        f_.write_page(*p, kl, fill());
        return;
    }
    if (p->left != kNone) {
        PagePtr l = page(p->left);
        l->right = p->right;
        f_.write_page(*l, kl, fill());
    }
    if (p->right != kNone) {
        PagePtr r = page(p->right);
        r->left = p->left;
        f_.write_page(*r, kl, fill());
    }
    f_.cache_.erase(p->off);
    counts_.erase(p->off);
    PathStep up = path.back();
    path.pop_back();
    CdxPage& par = *up.page;
    par.keys.erase(std::size_t(up.index) * kl, std::size_t(kl));
    par.rec.erase(par.rec.begin() + up.index);
    par.child.erase(par.child.begin() + up.index);
    --par.n;
    if (par.n == 0) unlink_empty(path, up.page);
    else settle(path, up.page);
    // Nothing points at the page any more.
    f_.free_page(p->off);
}

bool CdxTag::share_with_neighbours(std::vector<PathStep>& path, const PagePtr& p, bool shrink) {
    const int kl = key_len_;
    if (path.empty() || p->n == 0 || (shrink && used_bytes(*p, kl, fill()) > kSmallPage)) return false;
    PathStep up = path.back();
    CdxPage& par = *up.page;
    // The page and its neighbours on either side under the same parent, in key order.
    std::vector<PagePtr> group;
    int first = up.index;
    if (up.index > 0) {
        PagePtr l = page(par.child[std::size_t(up.index) - 1]);
        if (l->leaf() == p->leaf() && l->right == p->off && p->left == l->off && l->n > 0) {
            group.push_back(l);
            --first;
        }
    }
    group.push_back(p);
    if (up.index + 1 < par.n) {
        PagePtr r = page(par.child[std::size_t(up.index) + 1]);
        if (r->leaf() == p->leaf() && r->left == p->off && p->right == r->off && r->n > 0) group.push_back(r);
    }
    const int k = int(group.size());
    if (k == 1) return false;
    CdxPage all;
    all.attr = uint16_t(p->attr & 2);
    for (const PagePtr& g : group) {
        all.n += g->n;
        all.keys += g->keys;
        all.rec.insert(all.rec.end(), g->rec.begin(), g->rec.end());
        all.child.insert(all.child.end(), g->child.begin(), g->child.end());
    }
    // Grown over: the same pages, else one more; shrunk: one page fewer.
    std::vector<CdxPage> parts;
    int m = shrink ? k - 1 : k;
    if (!share_out(all, kl, fill(), m, shrink ? kJoinedPage : int(kPage), parts)) {
        if (shrink || !share_out(all, kl, fill(), ++m, int(kPage), parts)) return false;
    }
    const uint32_t outer_right = group.back()->right;
    std::vector<PagePtr> pages(group.begin(), group.begin() + std::min(k, m));
    while (int(pages.size()) < m) pages.push_back(new_page({}));
    for (int i = 0; i < m; ++i) {
        CdxPage& q = *pages[std::size_t(i)];
        q.attr = parts[std::size_t(i)].attr;
        q.n = parts[std::size_t(i)].n;
        q.keys = std::move(parts[std::size_t(i)].keys);
        q.rec = std::move(parts[std::size_t(i)].rec);
        q.child = std::move(parts[std::size_t(i)].child);
        if (i > 0) q.left = pages[std::size_t(i) - 1]->off;
        q.right = i + 1 < m ? pages[std::size_t(i) + 1]->off : outer_right;
        if (q.leaf()) counts_[q.off] = uint64_t(q.n);
        else counts_.erase(q.off);
    }
    // New pages first: nothing points at a page before it is written.
    for (int i = k; i < m; ++i) {
        f_.write_page(*pages[std::size_t(i)], kl, fill());
        f_.cache_[pages[std::size_t(i)]->off] = pages[std::size_t(i)];
    }
    for (int i = 0; i < std::min(k, m); ++i) f_.write_page(*pages[std::size_t(i)], kl, fill());
    if (m != k && outer_right != kNone) {
        PagePtr o = page(outer_right);
        o->left = pages.back()->off;
        f_.write_page(*o, kl, fill());
    }
    // The parent names the pages anew: each one's last key.
    par.keys.erase(std::size_t(first) * kl, std::size_t(k) * kl);
    par.rec.erase(par.rec.begin() + first, par.rec.begin() + first + k);
    par.child.erase(par.child.begin() + first, par.child.begin() + first + k);
    for (int i = 0; i < m; ++i) {
        const CdxPage& q = *pages[std::size_t(i)];
        par.keys.insert(std::size_t(first + i) * kl, q.key(q.n - 1, kl));
        par.rec.insert(par.rec.begin() + first + i, q.rec.back());
        par.child.insert(par.child.begin() + first + i, q.off);
    }
    par.n += m - k;
    PagePtr parent = up.page;
    path.pop_back();
    if (shrink) settle(path, parent);
    else store(path, parent);
    if (m < k) {
        // Nothing points at the page given up any more.
        const uint32_t gone = group.back()->off;
        f_.cache_.erase(gone);
        counts_.erase(gone);
        f_.free_page(gone);
    }
    return true;
}

void CdxTag::settle(std::vector<PathStep>& path, const PagePtr& p) {
    if (!share_with_neighbours(path, p, true)) store(path, p);
}

void CdxTag::insert(std::string_view key, uint32_t recno) {
    IndexOp op(f_, true);
    if (unique_) {
        PagePtr leaf;
        int idx;
        if (seek_pos(key, 0, leaf, idx) && leaf->key(idx, key_len_) == key) return;
    }
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    int idx = lower(*leaf, key_len_, key, recno);
    if (idx < leaf->n && leaf->rec[std::size_t(idx)] == recno && leaf->key(idx, key_len_) == key) return;
    std::string k(key.substr(0, std::size_t(key_len_)));
    k.resize(std::size_t(key_len_), fill());
    leaf->keys.insert(std::size_t(idx) * key_len_, k);
    leaf->rec.insert(leaf->rec.begin() + idx, recno);
    ++leaf->n;
    cur_leaf_.reset();
    adjust_counts(path, leaf, 1);
    try {
        store(path, leaf, idx + 1 == leaf->n);
    } catch (...) {
        counts_.clear();
        throw;
    }
}

bool CdxTag::remove(std::string_view key, uint32_t recno) {
    IndexOp op(f_, true);
    std::vector<PathStep> path;
    PagePtr leaf = find_leaf(key, recno, &path);
    int idx = lower(*leaf, key_len_, key, recno);
    if (idx >= leaf->n || leaf->rec[std::size_t(idx)] != recno || leaf->key(idx, key_len_) != key) return false;
    leaf->keys.erase(std::size_t(idx) * key_len_, std::size_t(key_len_));
    leaf->rec.erase(leaf->rec.begin() + idx);
    --leaf->n;
    cur_leaf_.reset();
    adjust_counts(path, leaf, -1);
    try {
        if (leaf->n == 0) unlink_empty(path, leaf);
        else settle(path, leaf);
    } catch (...) {
        counts_.clear();
        throw;
    }
    return true;
}

} // namespace kv::xbase
