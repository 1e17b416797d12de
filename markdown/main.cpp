// vxmarkdown [-e EXTENSIONS] [-f FORMAT] [FILE]: converts Markdown (UTF-8, from FILE or standard
// input) and writes the result to standard output.

#include "markdown/markdown.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int usage()
{
    std::fputs("usage: vxmarkdown [-e EXTENSIONS] [-f FORMAT] [FILE]\n", stderr);
    return 2;
}

// Reads a whole file (or pipe) into text, in one allocation when its size is known.
bool read_all(int fd, std::string *text)
{
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text->reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text->append(chunk, static_cast<std::size_t>(n));
    }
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
    uint32_t extensions = vxmd::ext_smart | vxmd::ext_notes;
    uint32_t format = vxmd::format_html;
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
    int fd = STDIN_FILENO;
    if (optind < argc && (fd = open(argv[optind], O_RDONLY)) < 0) {
        std::fprintf(
            stderr, "vxmarkdown: cannot read %s: %s\n", argv[optind], std::strerror(errno));
        return 1;
    }
    // A regular file is mapped rather than copied; a pipe, or a file that cannot be mapped, is
    // read whole.
    std::string_view text;
    void *mapping = MAP_FAILED;
    std::size_t mapped_length = 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        mapped_length = static_cast<std::size_t>(info.st_size);
        mapping = mmap(nullptr, mapped_length, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    if (mapping != MAP_FAILED) {
        madvise(mapping, mapped_length, MADV_SEQUENTIAL);
        text = std::string_view(static_cast<const char *>(mapping), mapped_length);
    } else if (read_all(fd, &input)) {
        text = input;
    } else {
        std::fprintf(stderr, "vxmarkdown: cannot read %s: %s\n",
            optind < argc ? argv[optind] : "the standard input", std::strerror(errno));
        return 1;
    }
    if (fd != STDIN_FILENO)
        close(fd);

    // The text is passed with its length: a NUL byte in it is text like any other. The output
    // goes out in pieces as it is made.
    const auto write = [](void *, const char *bytes, std::size_t length) {
        return std::fwrite(bytes, 1, length, stdout) == length;
    };
    const bool written = vxmd::markdown_convert_to_writer(text, extensions, format, write, nullptr)
        && std::fflush(stdout) == 0;
    if (mapping != MAP_FAILED)
        munmap(mapping, mapped_length);
    if (!written) {
        std::fputs("vxmarkdown: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}
