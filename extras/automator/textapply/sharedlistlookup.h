#pragma once

// Plain C++ only: the lean front of textapply reads the shared list file with this, without Qt.

#include <optional>
#include <string>
#include <string_view>

namespace leanlists
{

// What the shared list file says of a cleaner given by its token or its display name, as the
// whole tool reads it: the text itself when it is a token of "^^TOKENINFO^^", else the token
// "^^REVERSE_TOKENINFO^^" gives for the lower-cased text when that one is in "^^TOKENINFO^^".
struct Lookup {
    enum class Answer {
        Token, // `token` is the cleaner's
        NotFound, // the file knows no such cleaner
        Unsure, // this reader cannot say as the whole tool would: ask the whole tool
    };
    Answer answer = Answer::Unsure;
    std::string token;
};

// Looks the cleaner up in the bytes of a list file. Only the plain form the main application
// writes is read (an XML property list of dictionaries, arrays, strings, integers and booleans,
// well-formed UTF-8 throughout): anything else (comments, CDATA, character references, other
// kinds of value, a file cut short, a text this reader cannot lower-case) is Unsure, never a
// guess, so a file the whole tool would refuse is never read here as one it accepts.
Lookup lookUpCleaner(std::string_view listFile, std::string_view nameOrToken);

// The shared list file's bytes, from the folder the suite's programs keep it in
// ($XDG_DATA_HOME/Vermilox, else ~/.local/share/Vermilox); nothing when it cannot be read, or
// the folder is not one this program finds as the others do.
std::optional<std::string> readListFile();

} // namespace leanlists
