// Test entry point of every suite that links the plug-in's shared code.

#include "tests/support/TestRun.h"

int main (int argc, char** argv)
{
    return TestRun::runInTemporaryHome (argc, argv, [] {});
}
