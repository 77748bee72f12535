// The quiet error handler of guarded table reads, apart from the error
// dialog so that table code using it does not bring the window library along.
#include "core/errorhandler.h"

kv::Usual kv::MYHANDLER(const ErrorPtr& error, bool lbreak) {
    if (lbreak) throw BreakException{error};
    return Usual();
}
