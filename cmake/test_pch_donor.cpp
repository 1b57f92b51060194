// The program that compiles the test programs' shared precompiled header
// (cmake/Kvt.cmake); it holds no test and is never run.
