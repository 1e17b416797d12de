// vxmarkdown [-e EXTENSIONS] [-f FORMAT] [FILE]: converts Markdown (UTF-8, from FILE or standard
// input) and writes the result to standard output.

#include "markdown/markdown.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
int usage()
{
    std::fputs("usage: vxmarkdown [-e EXTENSIONS] [-f FORMAT] [FILE]\n", stderr);
    return 2;
}

bool parse_number(const char *text, uint32_t *value)
{
    char *end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(text, &end, 0);
    if (errno || end == text || *end || n > 0xFFFFFFFFul || text[0] == '-')
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}
}

int main(int argc, char **argv)
{
    uint32_t extensions = ext_smart | ext_notes;
    uint32_t format = format_html;
    int option;
    while ((option = getopt(argc, argv, "e:f:")) != -1) {
        if (option == 'e' && parse_number(optarg, &extensions))
            continue;
        if (option == 'f' && parse_number(optarg, &format))
            continue;
        return usage();
    }
    if (argc - optind > 1)
        return usage();

    std::string input;
    if (optind < argc) {
        std::ifstream file(argv[optind], std::ios::binary);
        if (!file) {
            std::fprintf(
                stderr, "vxmarkdown: cannot read %s: %s\n", argv[optind], std::strerror(errno));
            return 1;
        }
        std::ostringstream contents;
        contents << file.rdbuf();
        input = contents.str();
    } else {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    char *output = markdown_convert_text(input.c_str(), extensions, format);
    std::size_t length = std::strlen(output);
    bool written = std::fwrite(output, 1, length, stdout) == length && std::fflush(stdout) == 0;
    std::free(output);
    if (!written) {
        std::fputs("vxmarkdown: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}
