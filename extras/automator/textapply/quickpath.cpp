// textapply as the shell runs it: the usual call, a cleaner by its token or display name over
// UTF-8 text in a regular file (named, or as standard input) while the engine runs, is answered
// here, by a program that loads no more than the C++ library. The file goes to the engine open,
// with a file in memory that the engine writes the cleaned text into, in one call over the
// session bus; the text comes back to standard output by the system. A display name is looked
// up in the shared list file as the whole tool looks it up, and asked for by its token in a
// second call. Every other call, and this one whenever the engine does not answer it so (it
// does not run, knows neither the token nor the name, finds no UTF-8 text, fails), or the list
// file cannot be read here as the whole tool reads it, is the whole tool's (vxtextapply, beside
// this program or in the suite's library folder), which starts the engine, reads the lists and
// says what went wrong: nothing has been written then, and the engine has changed nothing.

#include "extras/automator/textapply/sharedlistlookup.h"
#include "model/engineprotocolnames.h"
#include "platform/core/descriptorcopy.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// Runs the whole tool in place of this program, with the same arguments.
[[noreturn]] void runWholeTool(char **argv)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        std::string folder(self);
        folder.erase(folder.rfind('/') + 1);
        for (const char *relative : { "vxtextapply", VX_LIBEXEC_FROM_BINDIR "/vxtextapply" }) {
            const std::string path = folder + relative;
            ::execv(path.c_str(), argv);
        }
    }
    std::fprintf(
        stderr, "textapply: its program vxtextapply cannot be run: %s\n", std::strerror(errno));
    std::exit(1);
}

// The call this program answers itself: only --cleaner, given once, and at most one file.
struct Call {
    std::string cleaner;
    const char *file = nullptr; // standard input when null
};

std::optional<Call> usualCall(int argc, char **argv)
{
    Call call;
    bool cleanerGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--cleaner" && i + 1 < argc && !cleanerGiven) {
            call.cleaner = argv[++i];
            cleanerGiven = true;
        } else if (argument.substr(0, 10) == "--cleaner=" && !cleanerGiven) {
            call.cleaner = argument.substr(10);
            cleanerGiven = true;
        } else if (!argument.empty() && argument[0] != '-' && !call.file) {
            call.file = argv[i];
        } else {
            return std::nullopt;
        }
    }
    if (!cleanerGiven || call.cleaner.empty())
        return std::nullopt;
    return call;
}

// The token as the text of a property-list string; nothing for one that a property list
// cannot carry as it is (not UTF-8 is left to the whole tool, which says so).
std::optional<std::string> escapedForXml(const std::string &text)
{
    std::string escaped;
    for (const unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return std::nullopt;
        if (c >= 0x80)
            return std::nullopt;
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += char(c);
    }
    return escaped;
}

// A message of the bus protocol, little-endian, with its fields aligned as the wire
// format requires.
class Message
{
public:
    void align(size_t to)
    {
        while (bytes.size() % to)
            bytes += '\0';
    }
    void byte(uint8_t value) { bytes += char(value); }
    void u32(uint32_t value)
    {
        align(4);
        bytes.append(reinterpret_cast<const char *>(&value), 4);
    }
    void put32(size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
    void string(std::string_view text)
    {
        u32(uint32_t(text.size()));
        bytes.append(text);
        bytes += '\0';
    }
    void signature(std::string_view text)
    {
        byte(uint8_t(text.size()));
        bytes.append(text);
        bytes += '\0';
    }
    // A header field holding a string-like value of the type given ('s', 'o' or 'g').
    void field(uint8_t code, char type, std::string_view value)
    {
        align(8);
        byte(code);
        signature(std::string_view(&type, 1));
        if (type == 'g')
            signature(value);
        else
            string(value);
    }
    void field(uint8_t code, uint32_t value)
    {
        align(8);
        byte(code);
        signature("u");
        u32(value);
    }

    std::string bytes;
};

// A method call: the header with its fields, then the body (built from offset 0).
std::string methodCall(uint32_t serial, const char *destination, const char *path,
    const char *interface, const char *member, const char *bodySignature, const Message &body,
    uint32_t fileCount, bool autoStart)
{
    Message m;
    m.byte('l');
    m.byte(1); // a method call
    m.byte(autoStart ? 0 : 2);
    m.byte(1);
    m.u32(uint32_t(body.bytes.size()));
    m.u32(serial);
    const size_t fieldsLength = m.bytes.size();
    m.u32(0);
    m.align(8);
    const size_t fieldsStart = m.bytes.size();
    m.field(1, 'o', path);
    if (interface)
        m.field(2, 's', interface);
    m.field(3, 's', member);
    m.field(6, 's', destination);
    if (*bodySignature)
        m.field(8, 'g', bodySignature);
    if (fileCount)
        m.field(9, fileCount);
    m.put32(fieldsLength, uint32_t(m.bytes.size() - fieldsStart));
    m.align(8);
    return m.bytes + body.bytes;
}

class Bus
{
public:
    ~Bus()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connect()
    {
        const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address)
            return false;
        // The first address this program can use: a socket by path or in the abstract space.
        std::string_view rest(address);
        while (!rest.empty()) {
            const std::string_view entry = rest.substr(0, rest.find(';'));
            rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
            if (entry.substr(0, 5) != "unix:")
                continue;
            std::string_view keys = entry.substr(5);
            while (!keys.empty()) {
                const std::string_view pair = keys.substr(0, keys.find(','));
                keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
                const bool abstract = pair.substr(0, 9) == "abstract=";
                if (pair.substr(0, 5) != "path=" && !abstract)
                    continue;
                const std::string_view name = pair.substr(abstract ? 9 : 5);
                if (name.find('%') != std::string_view::npos
                    || name.size() >= sizeof(sockaddr_un::sun_path) - 1)
                    continue; // escaped or too long: the whole tool's library reads those
                if (connectTo(name, abstract))
                    return authenticate();
            }
        }
        return false;
    }

    bool send(const std::string &message, const int *files = nullptr, int fileCount = 0)
    {
        iovec part { const_cast<char *>(message.data()), message.size() };
        msghdr header {};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] {};
        if (fileCount) {
            header.msg_control = control;
            header.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(fileCount));
            cmsghdr *c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * size_t(fileCount));
            std::memcpy(CMSG_DATA(c), files, sizeof(int) * size_t(fileCount));
        }
        ssize_t sent;
        do
            sent = ::sendmsg(m_fd, &header, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent < 0)
            return false;
        // Only the first part carries the files; the rest goes as it can.
        return vx::writeAllToDescriptor(
            m_fd, message.data() + sent, std::int64_t(message.size()) - sent);
    }

    // The reply to the call with this serial: its body, or nothing when the reply is an error
    // (or the bus is lost). Other messages (the bus's signals) are passed over.
    std::optional<std::string> replyTo(uint32_t serial, std::string *signature)
    {
        for (;;) {
            std::string fixed(16, '\0');
            if (!readExactly(fixed.data(), 16) || fixed[0] != 'l')
                return std::nullopt;
            uint32_t bodyLength, fieldsLength;
            std::memcpy(&bodyLength, &fixed[4], 4);
            std::memcpy(&fieldsLength, &fixed[12], 4);
            const size_t headerLength = (16 + size_t(fieldsLength) + 7) / 8 * 8;
            if (fieldsLength > (1u << 26) || bodyLength > (1u << 27))
                return std::nullopt;
            std::string rest(headerLength - 16 + bodyLength, '\0');
            if (!readExactly(rest.data(), rest.size()))
                return std::nullopt;
            const uint8_t type = uint8_t(fixed[1]);
            const std::string fields = rest.substr(0, fieldsLength);
            std::optional<uint32_t> replySerial;
            signature->clear();
            // Header fields: (code, variant) structures aligned to 8 from the message's start.
            for (size_t at = 0; at < fields.size();) {
                at = (at + 16 + 7) / 8 * 8 - 16;
                if (at + 4 > fields.size())
                    break;
                const uint8_t code = uint8_t(fields[at]);
                const size_t typeLength = uint8_t(fields[at + 1]);
                if (at + 3 + typeLength > fields.size())
                    return std::nullopt;
                const char valueType = fields[at + 2];
                at += 3 + typeLength;
                if (valueType == 'u') {
                    at = (at + 16 + 3) / 4 * 4 - 16;
                    if (at + 4 > fields.size())
                        return std::nullopt;
                    uint32_t value;
                    std::memcpy(&value, &fields[at], 4);
                    if (code == 5)
                        replySerial = value;
                    at += 4;
                } else if (valueType == 'g') {
                    const size_t n = uint8_t(fields[at]);
                    if (at + 2 + n > fields.size())
                        return std::nullopt;
                    if (code == 8)
                        *signature = fields.substr(at + 1, n);
                    at += 2 + n;
                } else if (valueType == 's' || valueType == 'o') {
                    at = (at + 16 + 3) / 4 * 4 - 16;
                    if (at + 4 > fields.size())
                        return std::nullopt;
                    uint32_t n;
                    std::memcpy(&n, &fields[at], 4);
                    if (at + 5 + size_t(n) > fields.size())
                        return std::nullopt;
                    at += 5 + n;
                } else {
                    return std::nullopt;
                }
            }
            if ((type == 2 || type == 3) && replySerial == serial) {
                if (type == 3)
                    return std::nullopt;
                return rest.substr(headerLength - 16);
            }
        }
    }

private:
    bool connectTo(std::string_view name, bool abstract)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const socklen_t length
            = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&where), length) == 0)
            return true;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }

    bool authenticate()
    {
        std::string uid = std::to_string(::geteuid());
        std::string hex;
        for (const char c : uid) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", unsigned(c));
            hex += pair;
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        return vx::writeAllToDescriptor(m_fd, hello.data(), std::int64_t(hello.size()))
            && line().substr(0, 3) == "OK "
            && vx::writeAllToDescriptor(m_fd, "NEGOTIATE_UNIX_FD\r\n", 19)
            && line() == "AGREE_UNIX_FD" && vx::writeAllToDescriptor(m_fd, "BEGIN\r\n", 7);
    }

    // A line of the authentication exchange, without its end. The bus sends nothing after it
    // until it is asked again, so whatever arrives belongs to the line.
    std::string line()
    {
        std::string text;
        char buffer[512];
        while (text.size() < sizeof buffer) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            text.append(buffer, size_t(n));
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
                text.resize(text.size() - 2);
                return text;
            }
        }
        return {};
    }

    bool readExactly(char *buffer, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::read(m_fd, buffer, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer += n;
            size -= size_t(n);
        }
        return true;
    }

    int m_fd = -1;
};

// The 'data' bytes of a reply whose body is a{sv}; nothing when there are none or the body
// holds values this reader does not know.
std::optional<std::string> replyData(const std::string &body, const std::string &signature)
{
    if (signature != "a{sv}" || body.size() < 4)
        return std::nullopt;
    uint32_t length;
    std::memcpy(&length, body.data(), 4);
    size_t at = 8; // the entries start aligned to 8
    const size_t end = std::min(body.size(), at + size_t(length));
    while (at < end) {
        at = (at + 7) / 8 * 8;
        if (at + 4 > end)
            return std::nullopt;
        uint32_t keyLength;
        std::memcpy(&keyLength, &body[at], 4);
        if (at + 4 + keyLength + 3 > end)
            return std::nullopt;
        const std::string key = body.substr(at + 4, keyLength);
        at += 4 + keyLength + 1;
        const size_t typeLength = uint8_t(body[at]);
        const std::string type = body.substr(at + 1, typeLength);
        at += 2 + typeLength;
        if (type != "ay")
            return std::nullopt;
        at = (at + 3) / 4 * 4;
        if (at + 4 > end)
            return std::nullopt;
        uint32_t n;
        std::memcpy(&n, &body[at], 4);
        if (at + 4 + n > end)
            return std::nullopt;
        if (key == "data")
            return body.substr(at + 4, n);
        at += 4 + n;
    }
    return std::nullopt;
}

// A boolean of the reply's property-list dictionary; nothing when the key is not there.
std::optional<bool> plistBoolean(const std::string &xml, const char *key)
{
    const std::string tag = std::string("<key>") + key + "</key>";
    size_t at = xml.find(tag);
    if (at == std::string::npos)
        return std::nullopt;
    at = xml.find_first_not_of(" \t\r\n", at + tag.size());
    if (at == std::string::npos)
        return std::nullopt;
    if (xml.compare(at, 7, "<true/>") == 0)
        return true;
    if (xml.compare(at, 8, "<false/>") == 0)
        return false;
    return std::nullopt;
}

std::int64_t changeTime(const struct stat &info)
{
    return std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

int failWriting()
{
    std::fprintf(stderr,
        "textapply: the cleaned text cannot be written: The text cannot be written: %s\n",
        std::strerror(errno));
    return 1;
}

// The request "cleanTextFile" with the cleaner (as the text of a property-list string), the
// file to clean and the file the result goes into.
std::string cleanRequest(uint32_t serial, const std::string &cleaner)
{
    const std::string request = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>"
        + std::string(EngineProtocolNames::CommandKey) + "</key>\n\t<string>"
        + EngineProtocolNames::CleanTextFile + "</string>\n\t<key>" + EngineProtocolNames::Param2Key
        + "</key>\n\t<string>" + cleaner + "</string>\n</dict>\n</plist>\n";
    // Send("Vrmx", "vxSv", {"data": <the request>, "file": <the text>, "outf": <the result>})
    Message body;
    body.string(EngineProtocolNames::EventClass);
    body.string(EngineProtocolNames::EventID);
    body.align(4);
    const size_t entriesLength = body.bytes.size();
    body.u32(0);
    body.align(8);
    const size_t entriesStart = body.bytes.size();
    body.string("data");
    body.signature("ay");
    body.u32(uint32_t(request.size()));
    body.bytes += request;
    for (uint32_t index : { 0u, 1u }) {
        body.align(8);
        body.string(index == 0 ? "file" : "outf");
        body.signature("h");
        body.u32(index);
    }
    body.put32(entriesLength, uint32_t(body.bytes.size() - entriesStart));
    // Sent to the engine's name, never starting it: a bus that would start it leaves that to
    // the whole tool, which waits for its lists.
    return methodCall(serial, EngineProtocolNames::EngineBundleIdentifier,
        "/com/quillfen/AppleEvents", "com.quillfen.AppleEvents", "Send", "ssa{sv}", body, 2, false);
}

// What the engine answered to a request to clean.
enum class Cleaning {
    Cleaned, // the result is in the output file
    Unchanged, // the cleaner left the text as it was
    CleanerUnknown, // the engine has no cleaner with that token
    Other, // anything else: the whole tool's to say
};

bool askToClean(Bus &bus, uint32_t serial, const std::string &cleaner, int input, int output)
{
    const int files[] = { input, output };
    return bus.send(cleanRequest(serial, cleaner), files, 2);
}

Cleaning answerToClean(Bus &bus, uint32_t serial)
{
    std::string signature;
    const std::optional<std::string> reply = bus.replyTo(serial, &signature);
    const std::optional<std::string> answer = reply ? replyData(*reply, signature) : std::nullopt;
    if (!answer)
        return Cleaning::Other;
    const std::optional<bool> known = plistBoolean(*answer, EngineProtocolNames::CleanerKnownKey);
    if (known == false)
        return Cleaning::CleanerUnknown;
    if (known != true || plistBoolean(*answer, EngineProtocolNames::TextNotUtf8Key) == true)
        return Cleaning::Other;
    const std::optional<bool> unchanged
        = plistBoolean(*answer, EngineProtocolNames::TextUnchangedKey);
    if (!unchanged)
        return Cleaning::Other;
    return *unchanged ? Cleaning::Unchanged : Cleaning::Cleaned;
}

// The token the whole tool would clean with, from the shared list file, for a cleaner the
// engine does not know as a token (a display name, in any case): nothing when the file does
// not say, or says what the engine was just asked (the whole tool then says what is wrong).
std::optional<std::string> tokenOfName(const std::string &cleaner)
{
    const std::optional<std::string> lists = leanlists::readListFile();
    if (!lists)
        return std::nullopt;
    const leanlists::Lookup lookup = leanlists::lookUpCleaner(*lists, cleaner);
    if (lookup.answer != leanlists::Lookup::Answer::Token || lookup.token == cleaner)
        return std::nullopt;
    return escapedForXml(lookup.token);
}

} // namespace

int main(int argc, char **argv)
{
    // An output it cannot write to is the whole tool's to report, and any file opened while
    // standard output is closed would take its number.
    const int outputFlags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (outputFlags == -1 || (outputFlags & O_ACCMODE) == O_RDONLY)
        runWholeTool(argv);
    const std::optional<Call> call = usualCall(argc, argv);
    if (!call)
        runWholeTool(argv);
    const std::optional<std::string> cleaner = escapedForXml(call->cleaner);
    if (!cleaner)
        runWholeTool(argv);

    // A regular file, read from its start (standard input that something has read partway is
    // the whole tool's, which reads it on from there).
    const int input = call->file ? ::open(call->file, O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    struct stat opened;
    if (input < 0 || ::fstat(input, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size <= 0
        || (!call->file && ::lseek(input, 0, SEEK_CUR) != 0))
        runWholeTool(argv);
    const int output = ::memfd_create("textapply", MFD_CLOEXEC);
    Bus bus;
    if (output < 0 || !bus.connect())
        runWholeTool(argv);

    Message hello;
    const std::string helloCall = methodCall(1, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "Hello", "", hello, 0, true);
    std::string signature;
    // The files go only once the bus has answered the greeting: while it still reads the
    // authentication it takes no files, and a call whose files it did not take ends the
    // connection.
    if (!bus.send(helloCall) || !bus.replyTo(1, &signature))
        runWholeTool(argv);
    // The cleaner as given: the engine knows its tokens. A display name is then looked up as
    // the whole tool looks it up, and asked for by its token; the file's text is still unread
    // and the output empty, as the engine runs nothing for a cleaner it does not know.
    if (!askToClean(bus, 2, *cleaner, input, output))
        runWholeTool(argv);
    // What is not written as a token is looked up while the engine answers.
    const bool likelyToken = call->cleaner.front() == '#';
    std::optional<std::string> token;
    if (!likelyToken)
        token = tokenOfName(call->cleaner);
    Cleaning cleaning = answerToClean(bus, 2);
    if (cleaning == Cleaning::CleanerUnknown) {
        if (likelyToken)
            token = tokenOfName(call->cleaner);
        if (!token || !askToClean(bus, 3, *token, input, output))
            runWholeTool(argv);
        cleaning = answerToClean(bus, 3);
    }
    if (cleaning != Cleaning::Cleaned && cleaning != Cleaning::Unchanged)
        runWholeTool(argv);

    if (cleaning == Cleaning::Unchanged) {
        // The text given, from the file, unless it was changed meanwhile: any write moves its
        // change time on.
        struct stat now;
        if (::fstat(input, &now) != 0 || now.st_size != opened.st_size
            || changeTime(now) != changeTime(opened)) {
            std::fprintf(stderr,
                "textapply: the text was not cleaned: The file changed while it "
                "was cleaned; nothing was written.\n");
            return 1;
        }
        if (!vx::copyFileToDescriptor(input, 0, opened.st_size, STDOUT_FILENO))
            return failWriting();
    } else {
        struct stat result;
        if (::fstat(output, &result) != 0
            || !vx::copyFileToDescriptor(output, 0, result.st_size, STDOUT_FILENO))
            return failWriting();
    }
    if (!call->file)
        ::lseek(input, 0, SEEK_END); // left at its end, as reading it would leave it
    return 0;
}
