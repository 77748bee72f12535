/*
 * Builds the INI text that the shell tests start from: a Setup section, then one section per map
 * set, numbered from 1, with CRLF line ends.
 */
#include "shell_fixture.h"

namespace shelltest {

std::string ini_with(const std::string& group, const std::string& set, const std::vector<MapSet>& sets) {
    std::string s = "[Setup]\r\nArtengruppe=" + group + "\r\nKartensatz=" + set + "\r\n";
    for (std::size_t i = 0; i < sets.size(); ++i) {
        s += "[Kartensatz" + std::to_string(i + 1) + "]\r\n";
        s += "Bezeichnung=" + sets[i].label + "\r\nKartenDir=" + sets[i].folder + "\r\nKartenformat=" + sets[i].format +
             "\r\n";
    }
    return s;
}

} // namespace shelltest
