// Fuzz target over the metafile reader of the map control's list maps: the
// input is the file; it is drawn over a small picture. Damage must come
// back as an error, never as a read outside the input.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cad/wmf.h"

// The font lookup of the text records keeps its caches until the process
// ends; the leak check at exit would count them as the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_wmf";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    std::string error;
    kv::draw_wmf_bytes(std::string_view(reinterpret_cast<const char*>(data), size), picture, error);
    return 0;
}
