#pragma once
// The report-log block of the standard report 4 on the demo bird set with
// the heading "Kartierung 2024", shared by the in-process and scripted runs.
#include <string>

namespace kvtest {

// A small report file: one source and a detail band.
inline const char* const kReportFile = R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "VBASISAV"}],
 "bands": {"detail": {"objects": [{"type": "field", "expression": "ORTSNAME"}]}}})J";

// d is the data directory as the log writes it.
inline std::string standard_report_block(const std::string& d) {
    return "report " + d + "/REPORT/STDREP04.RP1\n"
           "alias VBASISAV " + d + "/DATEN/VBASISAV\n"
           "alias VLEHRGAV " + d + "/DATEN/VBASISAV\n"
           "alias VBASISAD " + d + "/DATEN/VBASISAD\n"
           "alias VBASISLI " + d + "/DATEN/VBASISLI\n"
           "alias ART_REF " + d + "/ART_REF.DBF\n"
           "alias DB_ANZSP " + d + "/DB_ANZSP.DBF\n"
           "alias DB_VERH " + d + "/DB_VERH.DBF\n"
           "alias VBASISNK " + d + "/DATEN/VBASISNK\n"
           "alias VLEHRGNK " + d + "/DATEN/VBASISNK\n"
           "var Dateiname \"VBASISAV\"\n"
           "var Ueberschrift \"Kartierung 2024\"\n"
           "preview \"KORVAN REPORT\" \"PRINT.PRN\" \"Korvan 2.0 Report: " + d + "/DATEN/VBASISAV.DBF\" "
           "\"Bitte warten...Report wird gedruckt\" TRUE\n";
}

} // namespace kvtest
