// File locations: built from a folder and a name, giving the path back.

#include <gtest/gtest.h>

#include "IO/Location.hpp"

// The folder path ends in a slash and the name holds a space and a non-ASCII character, so the
// join must add no second separator, and GetLastLocalName must give the name back unchanged.
TEST(Location, FolderAndNameGiveThePath) {
    const IO::Location folder(GS::UniString("/tmp/host folder/"));
    const IO::Location file(folder, IO::Name("capture ä.png"));
    GS::UniString path;
    ASSERT_EQ(file.ToPath(&path), IO::kNoError);
    EXPECT_EQ(path, "/tmp/host folder/capture ä.png");
    IO::Name last;
    ASSERT_EQ(file.GetLastLocalName(&last), IO::kNoError);
    EXPECT_EQ(last.ToString(), "capture ä.png");

    // Deleting the last name from a copy must give a location equal to the folder, so the join is
    // undone exactly; joining onto "/" must give "/x", not "//x".
    IO::Location up = file;
    ASSERT_EQ(up.DeleteLastLocalName(), IO::kNoError);
    EXPECT_EQ(up, folder);
    IO::Location root(GS::UniString("/"));
    EXPECT_EQ(IO::Location(root, IO::Name("x")).ToPath(&path), IO::kNoError);
    EXPECT_EQ(path, "/x");
}

TEST(Location, RefusesNamesThatWouldLeaveTheFolder) {
    const IO::Location folder(GS::UniString("/tmp/f"));
    // Each name is empty, means the folder itself or its parent, or holds a separator;
    // AppendToLocal rejects it with kErrBadName and leaves the copy unchanged, and ToPath on a
    // location built with it fails without writing to the output string.
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
        IO::Location copy = folder;
        EXPECT_EQ(copy.AppendToLocal(IO::Name(bad)), IO::kErrBadName) << bad;
        EXPECT_EQ(copy, folder) << bad;
        GS::UniString path("untouched");
        EXPECT_NE(IO::Location(folder, IO::Name(bad)).ToPath(&path), IO::kNoError) << bad;
        EXPECT_EQ(path, "untouched") << bad;
    }
    GS::UniString path("untouched");
    // A default-constructed location has no path, so ToPath reports kErrEmptyLocation and again
    // leaves the output untouched.
    EXPECT_EQ(IO::Location().ToPath(&path), IO::kErrEmptyLocation);
    EXPECT_EQ(path, "untouched");
}
