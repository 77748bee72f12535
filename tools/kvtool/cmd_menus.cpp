// kvtool token TEXT DELIM N, kvtool argvalue TEXT
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "forms/menustrings.h"
#include "framework/menufunctions.h"
#include "kvtool.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace {

int cmd_token(const kvtool::Args& a) {
    const char* use = "token TEXT DELIM N";
    if (a.size() != 3) return kvtool::usage_error(use);
    char* end = nullptr;
    const unsigned long n = std::strtoul(a[2].c_str(), &end, 10);
    if (a[2].empty() || *end || a[2][0] == '-' || n > 0xFFFFFFFFul) return kvtool::usage_error(use);
    std::cout << kvtool::quoted(kv::TOKENOF(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), static_cast<uint32_t>(n))) << "\n";
    return 0;
}

// A number as short as it reads: "1.5", "12", "0".
std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

int cmd_argvalue(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("argvalue TEXT");
    const kv::Usual v = kv::ARGUMENTVALUEOF(kvtool::arg_cp(a[0]));
    if (v.is_string()) std::cout << "C " << kvtool::quoted(v.str()) << "\n";
    else if (v.is_logic()) std::cout << "L " << (v.logic() ? ".T." : ".F.") << "\n";
    else if (v.is_date()) std::cout << "D " << kv::DTOC(v.date()) << "\n";
    else std::cout << "N " << number_text(v.num()) << "\n";
    return 0;
}

KVTOOL_COMMAND("token", "TEXT DELIM N", cmd_token);
KVTOOL_COMMAND("argvalue", "TEXT", cmd_argvalue);

} // namespace
