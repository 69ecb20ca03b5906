// velk-tool java FILE.java Class.method: parses and lowers the file, runs the
// static method without arguments, prints every report as "[{level}]
// {message}" and then "=> {result}" as string concatenation writes it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/script/java/java_simple_host.h"
#include "tools/velk-tool/commands.h"

namespace velk::tool {

int runJava(Arguments arguments) {
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: velk-tool java FILE.java Class.method\n");
        return 2;
    }
    const std::string path(arguments[0]);
    std::ifstream file(path, std::ios::binary);
    if (!file) return failWith(Error("Cannot read " + path));
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    const std::string_view target = arguments[1];
    const std::size_t dot = target.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == target.size()) {
        return failWith(Error("Expected Class.method, got " + std::string(target)));
    }

    java::SimpleJavaHost host;
    host.onReport = [](const java::SimpleJavaHost::Report& report) {
        std::printf("[%s] %s\n", report.level.c_str(), report.message.c_str());
    };
    if (auto loaded = host.load(source); !loaded) return failWith(loaded.error());
    auto result = host.runStatic(target.substr(0, dot), target.substr(dot + 1));
    if (!result) return failWith(result.error());
    const std::string text = result->isNull() ? "null" : java::concatText(*result);
    std::printf("=> %s\n", text.c_str());
    return 0;
}

}  // namespace velk::tool
