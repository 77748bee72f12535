// Building orders: the orders made ready (orderkeys.cpp), the keys of the
// table's records collected in one pass (ordercollect.cpp), then sorted and
// written as CDX tags or NTX files, with the faults of the table and of
// memory reported.
#include "platform/xbase/orderbuild.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/ntxfile.h"

namespace kv::xbase {

namespace {
bool is_ntx_path(const std::filesystem::path& p) { return UPPER(p.extension().string()) == ".NTX"; }
} // namespace

bool OrderList::create_order(const std::string& tag, const std::string& file, const std::string& key_text, bool unique) {
    std::vector<OrderRequest> one(1);
    one[0] = {tag, key_text, unique, has_cond_ ? cond_ : OrderCondition()};
    has_cond_ = false;
    return build(order_file_path(file), one, true);
}

bool OrderList::create_orders(const std::string& file, std::vector<OrderRequest> reqs, unsigned threads, bool anew) {
    has_cond_ = false;
    return build(order_file_path(file), reqs, true, threads, anew);
}

std::filesystem::path OrderList::order_file_path(const std::string& file) const {
    // Without a file name the index lies beside the table, named like it.
    std::string f = file.empty() ? program_path(std::filesystem::path(t_.path()).replace_extension()) : file;
    if (path_ext(f).empty()) f += ".CDX";
    return resolve_path(f);
}

bool OrderList::create_index(const std::string& file, const std::string& key_text, bool unique) {
    auto p = index_path(file);
    std::vector<OrderRequest> one(1);
    one[0] = {UPPER(path_stem(p.string())).substr(0, 10), key_text, unique, has_cond_ ? cond_ : OrderCondition()};
    has_cond_ = false;
    return build(p, one, !is_ntx_path(p));
}

// The index file for the orders: the open one, an existing one of ours for
// this table, or a new one, staged until the build is done.
OrderList::Bag* OrderList::cdx_bag(const std::filesystem::path& p, bool additive, bool anew, bool& made) {
    const std::string fname = p.filename().string();
    Bag* b = bag_of(p);
    if (b) return b;
    if (!additive) clear_index();
    if (!anew && std::filesystem::exists(p)) {
        auto nb = std::make_unique<Bag>();
        nb->path = p;
        bool reuse = false;
        try {
            nb->cdx = CdxFile::open(p, t_.shared(), false);
            if (nb->cdx) {
                std::string m = nb->cdx->table_mark();
                reuse = table_mark_matches(m, t_, p);
            }
        } catch (const IndexError&) {
            reuse = false;
        }
        if (reuse) {
            bags_.push_back(std::move(nb));
            return bags_.back().get();
        }
        nb.reset();
        if (file_in_use(p)) {
            fail_in(p, EG_CREATE, OS_SHARING_VIOLATION, "ORDCREATE",
                 "Indexdatei " + fname + " ist von einem anderen Benutzer geöffnet"_cp);
            return nullptr;
        }
    }
    auto nb = std::make_unique<Bag>();
    nb->path = p;
    long os = 0;
    nb->cdx = CdxFile::create(p, mark(p), t_.shared(), &os, true);
    made = true;
    if (!nb->cdx) {
        fail_in(p, EG_CREATE, os, "ORDCREATE", "Indexdatei " + fname + " kann nicht angelegt werden");
        return nullptr;
    }
    bags_.push_back(std::move(nb));
    return bags_.back().get();
}

void OrderList::build_failed(const std::filesystem::path& p, bool made, const IndexError& e) {
    if (made) drop_file(p);
    const auto* refused = dynamic_cast<const IndexWriteError*>(&e);
    if (refused) fail_in(p, EG_WRITE, refused->os_code, "ORDCREATE", e.what());
    else fail_in(p, EG_CREATE, 0, "ORDCREATE", e.what());
}

// Closes an index file a build began and could not finish; still beside its
// place, it goes with it. Whatever lies in the place is left alone: it may be
// another user's build of the file.
void OrderList::drop_file(const std::filesystem::path& p) {
    auto it = std::find_if(bags_.begin(), bags_.end(), [&](auto& x) { return x->path == p; });
    if (it != bags_.end()) {
        if (current_ && current_->bag() == p) set_current(nullptr);
        bags_.erase(it);
    }
}

bool OrderList::place_file(std::unique_ptr<Bag>& bag, const std::vector<std::string>& tags) {
    const std::filesystem::path p = bag->path;
    const std::string fname = p.filename().string();
    IndexFileBase& f = bag->file();
    // A whole file of the orders that another user placed meanwhile serves as well as ours.
    const auto take_theirs = [&] {
        if (!index_file_usable(p, t_, tags)) return false;
        auto nb = std::make_unique<Bag>();
        nb->path = p;
        try {
            // The same orders: the key and FOR expressions of ours.
            const auto same = [](IndexTag* a, IndexTag* b) {
                return a && b && a->key_expr() == b->key_expr() && a->for_expr() == b->for_expr();
            };
            if (bag->ntx) {
                nb->ntx = NtxFile::open(p, t_.shared(), t_.read_only());
                if (!nb->ntx || !same(nb->ntx.get(), bag->ntx.get())) return false;
                nb->orders.push_back(std::make_unique<Order>(*this, *nb->ntx, p, true));
                nb->orders.back()->compile();
            } else {
                nb->cdx = CdxFile::open(p, t_.shared(), t_.read_only());
                if (!nb->cdx) return false;
                for (const std::string& name : tags)
                    if (!same(nb->cdx->tag(name), bag->cdx->tag(name))) return false;
                if (current_ && current_->bag() == p) set_current(nullptr);
                sync_bag(*nb);
            }
        } catch (const IndexError&) {
            return false;
        } catch (const KeyExprError&) {
            return false;
        }
        // Ours, still staged, goes; where it cannot, the user learns where it lies.
        const std::filesystem::path ours = f.staged_path();
        const long left = f.drop_staged();
        bag = std::move(nb);
        if (left != 0)
            fail_in(ours, EG_WRITE, left, "ORDCREATE",
                    "Indexdatei " + fname +
                        " ist aufgebaut, aber die nicht gebrauchte Kopie kann nicht gelöscht werden; sie liegt unter "_cp +
                        utf8_to_cp1252(ours.string()));
        return true;
    };
    long os = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        os = f.place(false);
        if (!f.staged()) return true;
        if (os != os_code_from_errno(EEXIST)) break;
        if (take_theirs()) return true;
        // Replaced only while no handle holds it, held here until ours has its name.
        OsFile there;
        if (!there.open(p, true)) continue;   // gone meanwhile
        if (!there.lock(lockpos::open_mode, 1, true)) {
            if (take_theirs()) return true;
            fail_in(p, EG_CREATE, OS_SHARING_VIOLATION, "ORDCREATE",
                    "Indexdatei " + fname + " ist von einem anderen Benutzer geöffnet"_cp);
            return false;
        }
        if (!there.same_file_as(p)) continue;
        os = f.place(true);
        if (!f.staged()) return true;
        break;
    }
    fail_in(p, EG_WRITE, os, "ORDCREATE", "Indexdatei " + fname + " kann nicht geschrieben werden");
    return false;
}

// One build of several orders into one index file: the orders still to be
// read, the file they go to, and the builder thread at work on the group before.
struct OrderList::Builder {
    Builder(OrderList& list, const std::filesystem::path& path, bool cdx_file, unsigned thread_count, bool add,
            bool fresh)
        : ol(list), p(path), fname(path.filename().string()), cdx(cdx_file), threads(thread_count), additive(add),
          anew(fresh) {}

    OrderList& ol;
    std::filesystem::path p;
    std::string fname;
    bool cdx;
    unsigned threads;
    bool additive;
    bool anew;           // a new file also where one is there
    bool made = false;   // the file is the build's own, staged beside its place
    bool lean = false;   // after running out of memory: one order a pass, on this thread
    Order* last_built = nullptr;
    bool built_any = false;
    bool all = true;
    Bag* bag = nullptr;
    TableReader table;
    std::vector<std::unique_ptr<Pending>> orders;

    struct Job {
        std::vector<Pending*> orders;
        std::vector<CdxTagKeys> keys;
        std::vector<CdxTag*> tags;
        IndexBuildTimes times;
        std::exception_ptr error;
        std::thread worker;
        ~Job() {
            if (worker.joinable()) worker.join();
        }
    };
    std::unique_ptr<Job> job;

    // The next group from `i` on: orders read together in one pass, in their
    // given order, as long as their keys stay within 64 MB (the thirteen
    // orders of 100 000 find records take one pass of 35 MB; a pass costs
    // more than the memory). With one thread the keys of a group stay within
    // 2 MB instead: sorted while they are still in the processor's cache,
    // they cost less than the passes saved. An order with blocks is read alone.
    std::vector<Pending*> next_group(const std::vector<Pending*>& pending, std::size_t& i) const {
        const std::size_t kKeyBudget = threads == 1 ? (2u << 20) : (64u << 20);
        const std::size_t n = ol.t_.record_count();
        std::vector<Pending*> group{pending[i]};
        std::size_t bytes = n * std::size_t(pending[i]->key_len + 4);
        std::size_t j = i + 1;
        if (cdx && !lean && !pending[i]->positioned())
            for (; j < pending.size() && !pending[j]->positioned(); ++j) {
                std::size_t more = n * std::size_t(pending[j]->key_len + 4);
                if (bytes + more > kKeyBudget) break;
                bytes += more;
                group.push_back(pending[j]);
            }
        i = j;
        return group;
    }

    // Waits for the builder; false when its group could not be written
    // (reported). Memory running out there is passed on.
    bool finish() {
        if (!job) return true;
        if (job->worker.joinable()) job->worker.join();
        std::unique_ptr<Job> done = std::move(job);
        ol.times_.sort += done->times.sort;
        ol.times_.write += done->times.write;
        if (done->error) {
            try {
                std::rethrow_exception(done->error);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::system_error&) {
                throw;
            } catch (const IndexError& e) {
                bag = nullptr;
                ol.build_failed(p, made, e);
            } catch (const std::exception& e) {
                bag = nullptr;
                ol.build_failed(p, made, IndexError("Indexdatei " + fname + ": " + e.what()));
            }
            return false;
        }
        for (Pending* o : done->orders) o->built = true;
        ol.sync_bag(*bag);
        for (auto& o : bag->orders)
            if (!done->tags.empty() && &o->tag() == done->tags.back()) last_built = o.get();
        built_any = true;
        return true;
    }

    // The orders of the group whose keys could all be made; the others are reported.
    std::vector<Pending*> usable(const std::vector<Pending*>& group) {
        std::vector<Pending*> ok;
        for (Pending* o : group) {
            if (!o->failed) {
                ok.push_back(o);
                continue;
            }
            all = false;
            o->reported = true;
            ol.fail(EG_SYNTAX, 0, "ORDCREATE", o->error);
        }
        return ok;
    }

    // Hands the group's keys to a builder thread, so that the next group's
    // keys are made meanwhile and at most two groups' keys are held at once;
    // with one thread, or for the last group, builds them here.
    bool start_cdx(const std::vector<Pending*>& ok, bool last) {
        if (!bag) bag = ol.cdx_bag(p, built_any || additive, anew, made);
        if (!bag) return false;
        job = std::make_unique<Job>();
        job->orders = ok;
        for (Pending* o : ok) job->keys.push_back(std::move(o->keys));
        auto run = [cdxf = bag->cdx.get(), j = job.get(), t = threads] {
            try {
                j->tags = cdxf->add_tags(j->keys, t, &j->times);
            } catch (...) {
                j->error = std::current_exception();
            }
        };
        if (threads == 1 || last) {
            run();
            return true;
        }
        try {
            job->worker = std::thread(run);
        } catch (...) {
            run();   // no thread to be had (no stack, or no memory for its state): written here
        }
        return true;
    }

    // A single-order NTX file, replacing an open one of the same name.
    bool write_ntx(Pending& o) {
        Bag* b = ol.bag_of(p);
        if (!b && !additive) ol.clear_index();
        if (b) {
            if (ol.current_ && ol.current_->bag() == p) ol.set_current(nullptr);
            ol.bags_.erase(std::find_if(ol.bags_.begin(), ol.bags_.end(), [&](auto& x) { return x.get() == b; }));
        }
        std::vector<IndexEntry> entries(o.keys.size());
        const std::size_t kl = std::size_t(o.key_len);
        for (std::size_t e = 0; e < entries.size(); ++e)
            entries[e] = {std::string(std::string_view(o.keys.keys).substr(e * kl, kl)), o.keys.recs[e]};
        o.keys.release();
        auto nb = std::make_unique<Bag>();
        nb->path = p;
        long os = 0;
        const OrderCondition& c = o.req.cond;
        NtxSpec spec{o.req.key_text, c.for_text, o.key_len, o.key_dec, o.type, o.req.unique, c.descending};
        nb->ntx = NtxFile::create(p, spec, std::move(entries), ol.mark(p), ol.t_.shared(), &os, true);
        if (!nb->ntx) {
            ol.fail_in(p, EG_CREATE, os, "ORDCREATE", "Indexdatei " + fname + " kann nicht angelegt werden");
            return false;
        }
        nb->orders.push_back(std::make_unique<Order>(ol, *nb->ntx, p, true));
        nb->orders.back()->compile();
        if (!ol.place_file(nb, {})) return false;
        ol.bags_.push_back(std::move(nb));
        last_built = ol.bags_.back()->orders.back().get();
        built_any = true;
        o.built = true;
        return true;
    }

    // Reads the table once per group and builds the group's orders.
    bool run(const std::vector<Pending*>& pending) {
        for (std::size_t i = 0; i < pending.size();) {
            std::vector<Pending*> group = next_group(pending, i);
            // Blocks that read the table's record run with no builder at work.
            if (group.front()->positioned() && !finish()) return false;
            const auto keys_start = std::chrono::steady_clock::now();
            const bool collected = ol.collect(group, cdx, threads, table);
            ol.times_.keys += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - keys_start).count();
            if (!collected) {
                finish();
                if (!ol.read_fault_.empty()) ol.fail(EG_READ, ol.read_error_, "ORDCREATE", ol.read_fault_);
                return false;
            }
            if (!finish()) return false;
            std::vector<Pending*> ok = usable(group);
            if (ok.empty()) continue;
            if (!(cdx ? start_cdx(ok, i >= pending.size()) : write_ntx(*ok.front()))) return false;
        }
        return finish();
    }

    enum class Outcome { Done, Failed, NoMemory };

    // A run that ran out of memory, or found no thread to start, is
    // abandoned whole: the builder thread is waited for, and what it wrote
    // counts as built. Any other fault is passed on once the thread has ended.
    Outcome attempt(const std::vector<Pending*>& pending) {
        try {
            return run(pending) ? Outcome::Done : Outcome::Failed;
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        } catch (...) {
            if (job && job->worker.joinable()) job->worker.join();
            throw;
        }
        try {
            finish();
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
        return Outcome::NoMemory;
    }

    // The orders still to be built: neither written nor reported.
    std::vector<Pending*> remaining() {
        std::vector<Pending*> out;
        for (auto& o : orders)
            if (!o->built && !o->reported) {
                o->restart();
                out.push_back(o.get());
            }
        return out;
    }

    // Makes the orders ready and builds them; a build that runs out of
    // memory runs once more with the least: one thread, one order a pass.
    Outcome build_all(std::vector<OrderRequest>& reqs) {
        for (OrderRequest& r : reqs) {
            auto o = std::make_unique<Pending>();
            o->req = std::move(r);
            if (ol.prepare(*o, cdx)) orders.push_back(std::move(o));
            else all = false;
        }
        ol.t_.commit();   // records still held in memory reach the file we read below
        if (orders.empty()) return Outcome::Failed;
        const Outcome done = attempt(remaining());
        if (done != Outcome::NoMemory) return done;
        threads = 1;
        lean = true;
        give_back_build_memory();
        return attempt(remaining());
    }
};

bool OrderList::build(const std::filesystem::path& p, std::vector<OrderRequest>& reqs, bool cdx, unsigned threads,
                      bool anew) {
    if (!t_.is_open()) return false;
    if (t_.read_only()) {
        fail(EG_READONLY, 0, "ORDCREATE", "Die Tabelle ist schreibgeschützt"_cp);
        return false;
    }
    if (reqs.empty()) return true;
    // A copy a PACK cut off left beside the table goes (the index's own leftovers go as its file is made).
    t_.remove_leftovers();
    times_ = {};
    const BuildMemoryScope memory;
    share_arena_when_limited();
    Builder b(*this, p, cdx, threads ? threads : usable_cores(), reqs.front().cond.additive, anew);
    Builder::Outcome done = Builder::Outcome::NoMemory;
    try {
        done = b.build_all(reqs);
    } catch (const std::bad_alloc&) {
        // Before the passes or between them: reported as in them.
    } catch (const std::system_error&) {
    } catch (const IndexError& e) {
        build_failed(p, b.made, e);
        return false;
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    if (done == Builder::Outcome::NoMemory) {
        b.orders.clear();   // their keys go before the report
        // A file this build began is not left half made.
        if (b.made) drop_file(p);
        fail_in(p, EG_MEM, 0, "ORDCREATE",
                "Indexdatei " + p.filename().string() + " kann nicht erstellt werden: zu wenig Arbeitsspeicher");
        return false;
    }
    if (done == Builder::Outcome::Failed) {
        // The table could not be read, or a file failed (said already): none half made is left.
        if (b.made) drop_file(p);
        return false;
    }
    if (b.made) {
        // The new file takes its place only now, whole.
        auto it = std::find_if(bags_.begin(), bags_.end(), [&](auto& x) { return x->path == p; });
        std::vector<std::string> tags;
        for (auto& o : b.orders)
            if (o->built) tags.push_back(o->req.tag);
        const std::string last = b.last_built ? b.last_built->name() : std::string();
        if (!b.built_any || it == bags_.end() || !place_file(*it, tags)) {
            drop_file(p);
            return false;
        }
        b.last_built = nullptr;
        for (auto& o : (*it)->orders)
            if (o->name() == last) b.last_built = o.get();
    }
    if (b.last_built) set_current(b.last_built);
    if (b.built_any) t_.go_top();
    return b.all && b.built_any;
}

} // namespace kv::xbase
