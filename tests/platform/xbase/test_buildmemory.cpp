#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/xbase/osfile.h"

using namespace kv::xbase;

// Buffers of every size class, some cut from one shared large page, keep
// their own bytes; one given back during a build serves the next of its size
// (a size no other test's build leaves kept).
TEST(BuildMemory, BuffersKeepTheirBytesAndAreReusedWithinABuild) {
    const std::size_t sizes[] = {100,    4096,   5000,   70000, 70000, std::size_t(19) << 19,
                                 300000, std::size_t(1) << 20, std::size_t(3) << 20};
    const BuildMemoryScope scope;
    std::vector<unsigned char*> bufs;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        bufs.push_back(static_cast<unsigned char*>(build_memory(sizes[i])));
        std::memset(bufs[i], int(i + 1), sizes[i]);
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const unsigned char* b = bufs[i];
        EXPECT_EQ(b[0], i + 1) << sizes[i];
        EXPECT_EQ(b[sizes[i] - 1], i + 1) << sizes[i];
    }
    release_build_memory(bufs[5], sizes[5]);
    void* again = build_memory(sizes[5]);
#ifdef __linux__
    EXPECT_EQ(again, bufs[5]);
#endif
    bufs[5] = static_cast<unsigned char*>(again);
    release_build_memory(bufs[3], sizes[3]);
    EXPECT_EQ(bufs[4][0], 5);   // its twin untouched
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        if (i != 3) release_build_memory(bufs[i], sizes[i]);
}

// Outside a build, and in vectors that grow, the memory behaves as any other.
TEST(BuildMemory, VectorsGrowAndKeepTheirContents) {
    BuildVector<uint32_t> v;
    for (uint32_t i = 0; i < 300000; ++i) v.push_back(i);
    BuildBytes s;
    for (int i = 0; i < 100000; ++i) s += char('A' + i % 26);
    for (uint32_t i = 0; i < 300000; i += 997) ASSERT_EQ(v[i], i);
    EXPECT_EQ(s.substr(26, 3), "ABC");
    v.resize(10);
    v.shrink_to_fit();
    EXPECT_EQ(v.back(), 9u);
}
