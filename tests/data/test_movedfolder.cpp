// A data folder copied elsewhere (a restored backup, another mount point of
// the same share): its index files still count as built for its tables.
#include <algorithm>

#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "test_fileset_fixture.h"

namespace kvtest {
namespace {

using kv::Usual;

// Takes the first word of each output line and puts one blank after it, so "ART x" and "ORT y"
// give "ART ORT ". Reading stops when no further blank or line end is found.
std::string tag_names(const fs::path& cdx) {
    std::string out = kvtool("cdx tags '" + cdx.string() + "'");
    std::string names;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t sp = out.find(' ', at), nl = out.find('\n', at);
        if (sp == std::string::npos || nl == std::string::npos) break;
        names += out.substr(at, sp - at) + " ";
        at = nl + 1;
    }
    return names;
}

TEST_F(FileSetTest, ACopiedDataFolderKeepsItsIndexFiles) {
    {
        auto m = std::make_shared<kv::DBMELVOS>();
        ASSERT_TRUE(m->INIT(Usual("VABCDEAV.DBF"), Usual()));
        // Entered out of order, so that the later walk giving Ab, Bu, Ce proves the index was used
        // and not the record sequence.
        for (const char* a : {"Bu", "Ab", "Ce"}) {
            ASSERT_TRUE(m->APPEND());
            m->FIELDPUT(Usual("ART"), Usual(a));
            ASSERT_TRUE(m->COMMIT());
        }
        m->INDEXSERVER();
        ASSERT_TRUE(m->INDEXOPENED());
        // Closed before the copy, so the files on disk are complete.
        m->CLOSE();
        auto r = std::make_shared<kv::DBARTREF>();
        ASSERT_TRUE(r->INIT(Usual("ART_REFV.DBF"), Usual()));
        ASSERT_TRUE(r->APPEND());
        r->ART(Usual("Buchfink"));
        ASSERT_TRUE(r->COMMIT());
        r->INDEXSERVER();
        ASSERT_TRUE(r->INDEXOPENED());
        r->CLOSE();
    }
    TempDir moved;
    fs::copy(tmp.path(), moved.path(), fs::copy_options::recursive);
    const fs::path melvos_cdx = moved.path() / "INDEX" / "VABCDEAV.CDX";
    const fs::path art_cdx = moved.path() / "INDEX" / "ART_REFV.CDX";
    // Taken before the copy is opened. Comparing again after the close shows that opening neither
    // rebuilt nor touched the index files.
    const std::string melvos_bytes = read_file(melvos_cdx), art_bytes = read_file(art_cdx);
    // Both settings have to follow the move, since the tables below are opened by bare file name.
    kv::SETGLOBAL("DATENPATH", Usual(moved.str()));
    kv::runtime().default_dir = moved.str();
    fs::remove_all(tmp.path() / "DATEN");   // nothing may be read from the old place

    auto m = std::make_shared<kv::DBMELVOS>();
    ASSERT_TRUE(m->INIT(Usual("VABCDEAV.DBF"), Usual()));
    EXPECT_TRUE(m->INDEXCHECKED());
    EXPECT_EQ(m->INDEXITEMS(), 0);
    EXPECT_TRUE(m->INDEXOPENED());
    auto r = std::make_shared<kv::DBARTREF>();
    ASSERT_TRUE(r->INIT(Usual("ART_REFV.DBF"), Usual()));
    EXPECT_TRUE(r->INDEXCHECKED());
    EXPECT_EQ(r->INDEXITEMS(), 0);
    EXPECT_EQ(walk(*m, "ART", "ART"), (std::vector<std::string>{"Ab", "Bu", "Ce"}));
    // The servers are closed first, so a late write to an index file would still show up in the
    // comparison.
    m->CLOSE();
    r->CLOSE();
    EXPECT_EQ(read_file(melvos_cdx), melvos_bytes);
    EXPECT_EQ(read_file(art_cdx), art_bytes);
    EXPECT_TRUE(errors.empty());

    // The command-line walk over the copy uses every tag.
    const std::string table = (moved.path() / "DATEN" / "VABCDEAV.DBF").string();
    std::string names = tag_names(melvos_cdx);
    // The blank belongs to the search: it keeps a longer tag name that merely starts with ART from
    // matching.
    ASSERT_NE(names.find("ART "), std::string::npos) << names;
    // Each name ends in a blank, so the loop reaches the last tag too and stops when no blank is
    // left.
    for (std::size_t at = 0, sp; (sp = names.find(' ', at)) != std::string::npos; at = sp + 1) {
        const std::string tag = names.substr(at, sp - at);
        auto res = run(std::string(KV_KVTOOL) + " cdx walk '" + table + "' '" + melvos_cdx.string() + "' " + tag);
        EXPECT_EQ(res.exit_code, 0) << tag;
        // Three records are listed with blanks between them, so a full walk has two blanks. A tag
        // that skipped a record would give fewer.
        EXPECT_EQ(std::count(res.out.begin(), res.out.end(), ' '), 2) << tag << ": " << res.out;
    }
}

} // namespace
} // namespace kvtest
