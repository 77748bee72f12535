// The shell's server registry: its members reach the registry; the index
// building of the shell's own SETUPINDEX.
#include <fstream>

#include "data/mydbserver.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "shell_fixture.h"

using namespace shelltest;
using kv::Array;
using kv::Usual;

namespace {

// A small code table: DATA\<name>.DBF with one CDX order on CODE.
class CodeServer : public kv::MYDBSERVER {
public:
    explicit CodeServer(std::string name) : name_(std::move(name)) {}
    // Must give the same names that register_code_servers defines, since the registry test looks a
    // server up by its class. Every name but "EINS" answers TESTCODEZWEI, so a third table would
    // need its own case here.
    const char* class_name() const override { return name_ == "EINS" ? "TESTCODEEINS" : "TESTCODEZWEI"; }
    static std::shared_ptr<CodeServer> make(const std::string& name) {
        auto s = std::make_shared<CodeServer>(name);
        s->FIELDARRAY(Usual(Array{Usual(Array{"CODE", "C", 4, 0}), Usual(Array{"TEXT", "C", 20, 0})}));
        Usual block(kv::CodeBlock([](const Array&) { return Usual(); }));
        s->INDEXARRAY(Array{Usual(Array{Usual("Code"), Usual(name), Usual("CODE"), Usual("CODE"), block})});
        // Fields and order are handed over before INIT gets the path. That path comes from the
        // global DATENPATH, so with "EINS" it ends in "/EINS.DBF", and the global must be set
        // before make runs.
        s->INIT(Usual(kv::GETGLOBAL("DATENPATH").str() + "/" + name + ".DBF"), Usual(), Usual(false), Usual("DBFCDX"));
        return s;
    }

private:
    std::string name_;
};

void register_code_servers() {
    // The factories ignore their arguments and build a new server on each call.
    kv::define_class("TESTCODEEINS", "MYDBSERVER").factory([](const Array&) { return CodeServer::make("EINS"); });
    kv::define_class("TESTCODEZWEI", "MYDBSERVER").factory([](const Array&) { return CodeServer::make("ZWEI"); });
}

class Registry : public ShellTest {
protected:
    // The base goes first because data() and tmp are used right after it, and the classes are
    // defined before the rows below name them.
    void SetUp() override {
        ShellTest::SetUp();
        write_ini(ini_with("", "", {}));
        kv::runtime().default_dir = data().string();
        feedbacklog = tmp.path() / "feedback.log";
        setenv("KORVAN_FEEDBACKLOG", feedbacklog.c_str(), 1);
        register_code_servers();
        holder = std::make_shared<kv::WINSHELLSERVER>(nullptr);
        // Each row holds the class symbol, then the symbol GETSERVER finds the server by, then a
        // text.
        holder->SERVER(Array{Usual(Array{Usual(kv::Symbol("TESTCODEEINS")), Usual(kv::Symbol("EINS")), Usual("Eins")}),
                             Usual(Array{Usual(kv::Symbol("TESTCODEZWEI")), Usual(kv::Symbol("ZWEI")), Usual("Zwei")})});
    }
    // The error handler goes before the servers close: a test's handler may hold a reference to a
    // local of the test body, which is gone by now.
    void TearDown() override {
        unsetenv("KORVAN_FEEDBACKLOG");
        kv::set_error_handler(nullptr);
        holder->CLOSEALLSERVER();
        holder->DESTROY();
        kv::runtime().default_dir.clear();
        ShellTest::TearDown();
    }
    // A log that does not exist gives no lines, just as an empty one does.
    std::vector<std::string> feedback() const {
        std::vector<std::string> out;
        std::ifstream in(feedbacklog);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::shared_ptr<kv::WINSHELLSERVER> holder;
    fs::path feedbacklog;
};

} // namespace

// The registry itself is tested with the reference tables; here only that the
// shell's members reach it.
TEST_F(Registry, ShellMembersReachItsRegistry) {
    holder->OPENSERVER();
    // This pointer keeps the server alive after it is unregistered, so USED can still be asked.
    auto eins = std::dynamic_pointer_cast<kv::MYDBSERVER>(holder->GETSERVER(kv::Symbol("EINS")));
    ASSERT_TRUE(eins);
    EXPECT_TRUE(eins->USED());
    EXPECT_EQ(holder->GETSERVERCLASS(kv::Symbol("TESTCODEZWEI")), holder->GETSERVER(kv::Symbol("ZWEI")));
    holder->UNREGISTERSERVER(kv::Symbol("EINS"));
    EXPECT_FALSE(eins->USED());
    EXPECT_EQ(holder->SERVER()->size(), 1u);
    EXPECT_EQ(holder->GETSERVER(kv::Symbol("EINS")), nullptr);
    auto zwei = std::dynamic_pointer_cast<kv::MYDBSERVER>(holder->GETSERVER(kv::Symbol("ZWEI")));
    ASSERT_TRUE(zwei);
    holder->CLOSEALLSERVER();
    EXPECT_FALSE(zwei->USED());
}

TEST_F(Registry, AnythingButATableServerIsATypeError) {
    std::vector<long> codes;
    kv::set_error_handler([&](const kv::ErrorPtr& e) {
        codes.push_back(e->GENCODE);
        return Usual(false);
    });
    // A FILESPEC is an object but no table server; the handler records the error's code and
    // answers false.
    holder->REGISTERSERVER(kv::Symbol("X"), std::make_shared<kv::FILESPEC>("X.DBF"));
    EXPECT_EQ(codes, std::vector<long>{kv::EG_DATATYPE});
    // The two rows from SetUp do not count here, as OPENSERVER was not called.
    EXPECT_TRUE(holder->SERVER()->empty());
}

TEST_F(Registry, SetupIndexBuildsOnlyWhenTheIndexFileIsMissing) {
    make_shell();
    fs::remove(feedbacklog);   // the shell's own opening of the reference tables
    auto s = CodeServer::make("EINS");
    EXPECT_FALSE(s->INDEXOPENED());
    shell->SETUPINDEX(s);
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "EINS.CDX"));
    const std::string before = kvtest::read_file(data() / "INDEX" / "EINS.CDX");
    shell->SETUPINDEX(s);
    EXPECT_EQ(kvtest::read_file(data() / "INDEX" / "EINS.CDX"), before);
    EXPECT_TRUE(feedback().empty());
    // Made directly and never handed to holder, so the test closes it itself.
    s->CLOSE();
}
