#pragma once
// What the shell does with its table servers, in one place: the type test,
// the index members the registry reads and the index builds.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class DLGFEEDBACK;

// True for a server of the self-installing family (DBSHELLSERVER and below).
bool is_shell_server(const ObjectPtr& o);
void server_autoclose_off(const ObjectPtr& o);
bool server_index_opened(const ObjectPtr& o);
double server_index_items(const ObjectPtr& o);
// Builds the missing orders of the server under the dialog, then checks
// and opens its index files.
void server_build_missing(const ObjectPtr& o, DLGFEEDBACK& dlg, const std::string& caption, const Usual& progress);
bool server_close(const ObjectPtr& o);
// Creates every order of INDEXARRAY when the first row's index file is missing.
void server_setup_index(const ObjectPtr& o);

} // namespace kv
