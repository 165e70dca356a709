// The texts of --help and --version.
#include "app/command_line/command_line.h"

namespace morvanel {

// Returns the whole help as one literal: the compiler joins the adjacent pieces, so a piece that
// loses its \n runs into the next one, and an empty line needs a piece of its own. The exit codes
// 0, 4 and 2 and the options that exclude each other are plain words here, derived from no table,
// so a change to the option handling has to be carried over by hand.
std::string usageText() {
  return "Usage: morvanel [-n] [-s FILE] [-l FILE] [DIRECTORY]\n"
         "  or:  morvanel -z FILE [-s FILE] [-l FILE] [DIRECTORY]\n"
         "  or:  morvanel -u FILE [-n]\n"
         "  or:  morvanel --help | --version\n"
         "\n"
         "Repairs the notes file (NOTES2.DAT) of a PAF version 2 genealogy database: in\n"
         "the last record of each individual's notes, the stray bytes after the end of\n"
         "the note are set to NUL. Nothing else changes. Copy the data directory first.\n"
         "\n"
         "DIRECTORY is the directory of the data files. Given, it is the answer to the\n"
         "program's prompt, shown there as if typed, and no key is waited for at the\n"
         "banner; without it, the prompt asks for it.\n"
         "\n"
         "Options:\n"
         "  -n, --dry-run         check only: show which notes a repair would change,\n"
         "                        write nothing; exit 0 when none would, 4 when some\n"
         "                        would; with -u, say what would be put back\n"
         "  -z, --undo-file=FILE  repair, keeping in FILE an undo file of every record\n"
         "                        the repair changes\n"
         "  -u, --undo=FILE       put back the records that the undo file FILE holds\n"
         "  -s, --save-broken=FILE\n"
         "                        save in FILE the text of every notes chain that the\n"
         "                        repair or the check leaves as it is, and of the\n"
         "                        notes records no chain reaches\n"
         "  -l, --list=FILE       list in FILE each notes record the repair changes, or\n"
         "                        with -n would change, and the bytes it removes\n"
         "      --help            show this text and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "FILE may also be the next argument (-z FILE, --undo-file FILE) or be joined\n"
         "to the letter (-zFILE). Each option is taken once; -z goes with neither -n\n"
         "nor -u, -s and -l not with -u, and -u takes no DIRECTORY. -z, -s and -l\n"
         "create FILE, which must not exist. Options may also follow DIRECTORY; after\n"
         "-- a word is DIRECTORY even when it begins with -. --help and --version\n"
         "answer at once, and what follows them is not read. Anything else is refused\n"
         "with exit code 2.\n"
         "\n"
         "The manual page tells more: man morvanel once it is installed, or\n"
         "man -l man/morvanel.1 in the source tree.\n";
}

// MORVANEL_VERSION has to be a macro that expands to a string literal, since it is joined with its
// neighbours at compile time: "1.0" would give "morvanel 1.0" and a line feed. A bare number or a
// std::string there would not compile.
std::string versionText() {
  return "morvanel " MORVANEL_VERSION "\n";
}

namespace {

// The wording the three refusals below share. `kind` comes after "the", so it is passed without an
// article, and `file` and `reason` go in unchanged: "undo file", "u.dat" and "File exists" give
// "morvanel: cannot create the undo file 'u.dat': File exists". The line feed is included, so a
// caller adds none.
std::string creationRefusalText(const std::string& kind, const std::string& file,
                                const std::string& reason) {
  return "morvanel: cannot create the " + kind + " '" + file + "': " + reason + "\n";
}

}  // namespace

std::string undoFileRefusalText(const std::string& file, const std::string& reason) {
  return creationRefusalText("undo file", file, reason);
}

std::string brokenNotesFileRefusalText(const std::string& file, const std::string& reason) {
  return creationRefusalText("broken-notes file", file, reason);
}

std::string listFileRefusalText(const std::string& file, const std::string& reason) {
  return creationRefusalText("list file", file, reason);
}

}  // namespace morvanel
