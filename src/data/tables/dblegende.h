#pragma once
// The legend tables of the distribution maps: LEGENDE.DBF holds the count
// legends (count class, symbol character and size, font), LEGDATUM.DBF the
// date legends (date class and symbol colour). A legend is the set of rows
// that share one name in LEG_GRUP. Order LEG groups a legend's rows (in the
// count legends by the umlaut-folded name, so "Grün" and "Gruen" share one
// group); the unique order LegName lists each name once.
#include <string>
#include <vector>

#include "data/mydbserver.h"

namespace kv {

// What both legend servers share: the rows of one legend, read and removed.
class LegendServer : public MYDBSERVER {
public:
    // Selects LEG and scopes it to the legend's group (the key as the order builds it).
    bool scope_legend(const std::string& name);
    // Clears both scopes.
    void clear_scope();
    // Whether the current row belongs to the legend: its LEG_GRUP and the name give the
    // same LEG key (so a count legend "Grün" is the legend "Gruen"); "A" is never "AB".
    bool is_legend_row(const std::string& name);
    // The record numbers of the legend's rows in order LEG (the order they were appended).
    std::vector<long> legend_rows(const std::string& name);
    long legend_count(const std::string& name) { return static_cast<long>(legend_rows(name).size()); }
    // Every legend name once, in order LegName.
    std::vector<std::string> legend_names();
    // Deletes the legend's rows and packs the table; the table must be open exclusively.
    // FALSE (nothing removed) when it is shared or a row cannot be deleted.
    bool delete_legend(const std::string& name);

protected:
    // The LEG key of a legend name: the name at the field's width, folded for count legends.
    virtual std::string group_key(const std::string& name) const = 0;
    // The server's base INIT: file in the data directory, share mode handed on.
    bool open_legend(const Usual& file, const char* default_file, const Usual& shared);
};

// Count legends. INIT(file, unused, shared): file "LEGENDE.DBF" when NIL;
// shared NIL opens shared, FALSE exclusively.
class DBLEGENDE : public LegendServer {
public:
    DBLEGENDE() = default;
    const char* class_name() const override { return "DBLEGENDE"; }
    bool INIT(const Usual& file = Usual(), const Usual& unused = Usual(), const Usual& shared = Usual());

protected:
    std::string group_key(const std::string& name) const override;
};

// Date legends: as DBLEGENDE with "LEGDATUM.DBF"; the LEG key is the name itself.
class DBLEGDAT : public LegendServer {
public:
    DBLEGDAT() = default;
    const char* class_name() const override { return "DBLEGDAT"; }
    bool INIT(const Usual& file = Usual(), const Usual& unused = Usual(), const Usual& shared = Usual());

protected:
    std::string group_key(const std::string& name) const override;
};

void register_legend_classes();

} // namespace kv
