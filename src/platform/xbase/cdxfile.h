#pragma once
// CDX compound index files in the FoxPro layout: a tag directory (itself a
// small B-tree of tag names pointing at tag headers), and per tag a B-tree of
// 512-byte pages: interior pages with full keys, compact leaf pages with
// prefix and trailing-byte compression. Keys are stored in ascending byte
// order, equal keys by record number; a descending tag is walked backwards.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/indextag.h"
#include "platform/xbase/osfile.h"

namespace kv::xbase {

class CdxFile;
struct CdxPage;

class CdxTag : public IndexTag {
public:
    CdxTag(CdxFile& f, std::string name, uint32_t header);
    uint32_t header_offset() const { return hdr_; }

    bool first(IndexEntry& out) override;
    bool last(IndexEntry& out) override;
    bool next(const IndexEntry& cur, IndexEntry& out) override;
    bool prev(const IndexEntry& cur, IndexEntry& out) override;
    bool seek(std::string_view key, uint32_t recno, IndexEntry& out) override;
    void insert(std::string_view key, uint32_t recno) override;
    bool remove(std::string_view key, uint32_t recno) override;
    uint64_t count() override;
    uint64_t rank(std::string_view key, uint32_t recno) override;
    IndexFileBase& file() override;
    // Leaf keys are decoded with the fill byte of the key type: a type given
    // after pages were read has them decoded again.
    void set_key_type(char t) override;

private:
    friend class CdxFile;
    using PagePtr = std::shared_ptr<CdxPage>;
    struct PathStep {
        PagePtr page;
        int index;
    };
    void load_header();
    char fill() const { return key_type_ == 'C' ? ' ' : '\0'; }
    PagePtr page(uint32_t off);
    PagePtr find_leaf(std::string_view key, uint32_t recno, std::vector<PathStep>* path);
    // A page on the way down from the root, `depth` levels below it; a
    // tree too deep or an empty interior page is damage.
    PagePtr tree_page(uint32_t off, int depth);
    // The first leaf, or the last.
    PagePtr edge_leaf(bool rightmost);
    // Damage when the child reached through the parent's entry idx does not lie within that entry's keys.
    void check_child(const CdxPage& parent, int idx, const CdxPage& child) const;
    bool seek_pos(std::string_view key, uint32_t recno, PagePtr& leaf, int& idx);
    bool entry_at(const PagePtr& leaf, int idx, IndexEntry& out);
    bool step_forward(PagePtr& leaf, int& idx);
    bool step_back(PagePtr& leaf, int& idx);
    // `at_end`: the change added an entry at a leaf's end (an append in key order).
    void store(std::vector<PathStep>& path, const PagePtr& p, bool at_end = false);
    void unlink_empty(std::vector<PathStep>& path, const PagePtr& p);
    // Shares the entries of a page and of its neighbours under the same
    // parent out anew, the parent following: a page grown over its size
    // over the same pages, else one more; a small page (`shrink`) over one
    // page fewer, which is freed. False when nothing changed (no neighbour,
    // not small, or the entries do not fit).
    bool share_with_neighbours(std::vector<PathStep>& path, const PagePtr& p, bool shrink);
    // Stores a page that lost entries, joined with its neighbours when it became small.
    void settle(std::vector<PathStep>& path, const PagePtr& p);
    // Replaces a root with a single child by that child.
    void lower_root(const PagePtr& root);
    // A page of the tag at a place newly taken in the file, holding `content`.
    PagePtr new_page(CdxPage&& content);
    void set_root(uint32_t off);
    void remember(const PagePtr& leaf, int idx);
    // Whether the remembered position still holds `cur` (same file generation, same entry).
    bool at_remembered(const IndexEntry& cur) const;
    // Adds the tag's faults; `seen` counts the pages reached so far in the file.
    void check(std::unordered_map<uint32_t, int>& seen, std::vector<std::string>& faults);
    void check_with(std::unordered_map<uint32_t, int>& seen, char fill, std::vector<std::string>& faults);
    // The keys under a page: a leaf's count from its header, an interior
    // page's the sum of its children's.
    uint64_t subtree_count(uint32_t off, int depth);
    // Makes the sums of every page of the tag.
    void count_all();
    bool counts_known() const;
    // An entry put into (1) or taken out of (-1) the leaf: the sums along its path follow.
    void adjust_counts(const std::vector<PathStep>& path, const PagePtr& leaf, int delta);

    CdxFile& f_;
    uint32_t hdr_;
    uint32_t root_ = 0;
    bool loaded_ = false;
    bool type_known_ = false;   // the key type was given (from the table or the build)
    // The last position handed out, for fast skips.
    PagePtr cur_leaf_;
    int cur_idx_ = -1;
    uint64_t cur_gen_ = 0;
    // Key counts of subtrees by page, kept through this handle's changes;
    // valid while the file's pages were not dropped since (counts_gen_).
    std::unordered_map<uint32_t, uint64_t> counts_;
    uint64_t counts_gen_ = 0;
};

// A tag to build: texts as stored, key length and type from the key expression.
struct CdxTagSpec {
    std::string name;
    std::string key_expr;
    std::string for_expr;
    int key_len = 0;
    char key_type = 'C';
    bool unique = false;
    bool descending = false;
};

// The keys of one tag to build, in one contiguous buffer: entry i is the
// key_len bytes at i * key_len, for record recs[i]. Any order.
struct CdxTagKeys {
    CdxTagSpec spec;
    BuildBytes keys;
    BuildVector<uint32_t> recs;
    std::size_t size() const { return recs.size(); }
    // Appends a key, cut or padded with the tag's fill byte to the key length.
    void add(std::string_view key, uint32_t recno);
    // No keys, and their memory given back (a string assigned an empty one keeps its room).
    void release();
};

// Where the time of an index build went, in milliseconds summed over the
// threads that did the work: evaluating the keys, sorting them and laying
// out the pages, writing the pages.
struct IndexBuildTimes {
    double keys = 0, sort = 0, write = 0;
};

class CdxFile : public IndexFileBase {
public:
    ~CdxFile() override;
    // Opens an existing file; throws IndexError for a damaged one, returns
    // nullptr (with os_code) when it cannot be opened at all.
    static std::unique_ptr<CdxFile> open(const std::filesystem::path& p, bool shared, bool read_only,
                                         long* os_code = nullptr);
    // Creates an empty compound file (replacing an old one), marked for the
    // table; staged, beside p until place() (IndexFileBase::create_file).
    static std::unique_ptr<CdxFile> create(const std::filesystem::path& p, const std::string& table_mark,
                                           bool shared, long* os_code = nullptr, bool staged = false);

    // Tags in creation order.
    std::vector<CdxTag*> tags();
    CdxTag* tag(std::string_view name); // any case; nullptr when absent
    // Builds a tag from its entries (any order) and adds it, replacing a tag of the same name.
    CdxTag* add_tag(const CdxTagSpec& spec, std::vector<IndexEntry>& entries);
    // Builds several tags at once (sorting and page writing on up to `threads`
    // threads, 0: as many as the machine has) and adds them in the given
    // order; a tag of the same name is replaced. The key buffers are used up.
    // Returns the new tags in the same order.
    // The sorting and writing times are added to `times` when given.
    std::vector<CdxTag*> add_tags(std::vector<CdxTagKeys>& tags, unsigned threads = 0,
                                  IndexBuildTimes* times = nullptr);
    // Table the file was built for ("" when another engine wrote it).
    std::string table_mark();
    // Walks every page of every tag and the free list and lists each
    // inconsistency: keys out of order, a parent key below its child's last,
    // a broken or cross-linked leaf chain, a page reached twice (also from
    // the free list), a free list that leaves the file, a page that cannot
    // be read, a file without tags, a write of this handle that failed or
    // another writer's change left midway. Empty for a sound file. A tag
    // whose key type was not given (no table) is taken as sound when its
    // keys are in order read as characters or as numbers.
    std::vector<std::string> faults();
    // The same, throwing IndexError with the first fault.
    void check();

    // Encodes pages (exposed for the tag).
    uint64_t generation() const { return gen_; }

protected:
    uint64_t counter_offset() const override { return 8; }
    uint64_t change_mark_offset() const override;
    void drop_cache() override;

private:
    friend class CdxTag;
    struct TagWrite;   // the writing of built tags (cdxbuild.cpp)
    CdxFile() = default;
    void load_directory();
    std::shared_ptr<CdxPage> load_page(uint32_t off, int key_len, char fill, uint32_t owner);
    // Decodes the page's bytes and keeps it in the cache.
    std::shared_ptr<CdxPage> decode_page(uint32_t off, int key_len, char fill, uint32_t owner, const uint8_t* b);
    // A page's attributes and key count, read from its header alone unless it is cached.
    void page_head(uint32_t off, uint16_t& attr, int& n);
    void write_page(CdxPage& p, int key_len, char fill);
    // A page for the tree: the first of the free list, else a new one at the end.
    uint32_t alloc_page();
    void write_directory(const std::vector<std::pair<std::string, uint32_t>>& entries);

    // The free-page list as the format keeps it: the file header's second
    // word points at the first free page, each free page's first word at the
    // next, and 0 (or -1) ends it. Pages that leave the tree go there, and
    // new pages come from there before the file grows.
    uint32_t free_head();
    void set_free_head(uint32_t off);
    // Whether an offset can be a free page of this file.
    bool free_page_ok(uint32_t off);
    // The free pages in list order; false for a list that leaves the file,
    // loops or points at the header (`out` then holds the pages before the fault).
    bool free_list(std::vector<uint32_t>& out);
    // Chains the pages (in ascending order) in front of `tail` and makes
    // them the list.
    void write_free_list(std::vector<uint32_t> pages, uint32_t tail);
    // Puts one page at the list's head.
    void free_page(uint32_t off);
    // Places for the headers of a build, in the order of the tags: first
    // those of the tags kept (`kept`, their headers in file order), then
    // `added` new ones. Each takes the lowest two neighbouring free pages
    // above the header before it, a kept tag only when they lie below its
    // own header; 0 for a new tag that is to go to the file's end (and so
    // for every one after it). So the headers keep the tags' order and use
    // the room old headers left.
    std::vector<uint32_t> header_places(std::set<uint32_t>& free, const std::vector<uint32_t>& kept, std::size_t added);
    // Copies the headers of the kept tags whose place changed to their new
    // places, before the directory names them; their old pages are added
    // to `released`. False when a write failed.
    bool move_headers(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& places,
                      std::vector<uint32_t>& released);
    // The pages a tag holds, its two header pages included; empty when its
    // tree cannot be walked, so that no page of a damaged tag is reused.
    std::vector<uint32_t> tag_pages(CdxTag& t);

    std::unordered_map<uint32_t, std::shared_ptr<CdxPage>> cache_;
    std::vector<std::unique_ptr<CdxTag>> tags_;
    std::vector<std::unique_ptr<CdxTag>> retired_;
    bool dir_loaded_ = false;
    uint32_t dir_root_ = 0;
    uint64_t gen_ = 1;
    uint64_t reloads_ = 1;   // counts the dropping of every cached page (another handle changed the file)
};

// Key bytes of a value as CDX stores them: C cut or padded with blanks to the
// length; N and D as the FoxPro ordered double (D as its Julian day number);
// L as "T" or "F".
std::string cdx_key(const Usual& v, char type, int len);
// The same key appended to a buffer.
void append_cdx_key(std::string& out, const Usual& v, char type, int len);
void append_cdx_key(BuildBytes& out, const Usual& v, char type, int len);
// Length of the key a value gives: C its length, N and D 8, L 1.
int cdx_key_len(const Usual& v);
char key_type_of(const Usual& v);

} // namespace kv::xbase
