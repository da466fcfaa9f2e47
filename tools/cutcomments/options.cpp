/*
 * Turns the command line into the Options that main runs on, and holds the help text. The work
 * goes in two passes: bundled short options are first split into separate arguments, then one loop
 * reads these from left to right, filling in the options and collecting paths. Rules that concern
 * several options together are checked after the loop, when the mode is known whatever the order
 * on the command line. The first mistake ends the parse with false and a message in `error`; the
 * options may then be half filled, and main leaves without using them.
 */
#include "options.h"

#include <string_view>

namespace cutcomments {
namespace {

// ".bas,.bi" -> {".bas", ".bi"}; false on an item that is not a dot and a name: "bas"
// would also match "atlas", so the dot is asked for rather than guessed.
bool parse_extensions(std::string_view list, std::vector<std::string>& extensions) {
  // Emptied first, so a list given later replaces an earlier one, or whatever the caller had
  // there, instead of adding to it. When an item is refused, the items before it are already in
  // `extensions`, so the result is of use only after true.
  extensions.clear();
  for (;;) {
    // For ".bas,.bi" the comma is at 4: ".bas" is taken and five characters are dropped, leaving
    // ".bi". No comma is found there, and substr with npos takes all that is left, so that item is
    // the last. A comma at the end (".bas,") or two in a row leave an empty item, which the size
    // test refuses, as it does an empty list and a lone dot; the test also has to come before
    // front(), which needs at least one character.
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (item.size() < 2 || item.front() != '.') return false;
    extensions.emplace_back(item);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// "-rh" -> "-r", "-h": short options may be bundled, as with any Unix tool; what follows
// -j in a bundle is its number ("-rj4" -> "-r", "-j", "4").
std::vector<std::string> split_bundles(int argc, char** argv) {
  std::vector<std::string> args;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Passed on unsplit: everything after "--", plain names, "-" alone, options already of one
    // letter such as "-r", and long options, known by their second dash. The "--" itself is passed
    // on too, since parse_options has to find it again to know where the paths begin.
    if (options_end || arg.size() <= 2 || arg[0] != '-' || arg[1] == '-') {
      options_end = options_end || arg == "--";
      args.emplace_back(arg);
      continue;
    }
    // Letters are not checked here: an unknown one becomes an argument of its own, and
    // parse_options refuses it by name, so "-rx" is reported as "-x". After a j the whole rest is
    // its number, even when it holds letters: "-j4r" gives "-j" and "4r", which parse_jobs
    // refuses. With j as the last letter, as in "-rj", nothing is added and the number is the next
    // argument.
    for (size_t k = 1; k < arg.size(); ++k) {
      args.push_back(std::string{'-', arg[k]});
      if (arg[k] == 'j' && k + 1 < arg.size()) {
        args.emplace_back(arg.substr(k + 1));
        break;
      }
    }
  }
  return args;
}

// A number of jobs: 1 to 1024.
bool parse_jobs(std::string_view text, size_t& jobs) {
  // At most four digits, so `n` cannot go past 9999 and the sum below cannot overflow. Leading
  // zeros count towards the length: "0004" is 4, "00004" is refused.
  if (text.empty() || text.size() > 4) return false;
  size_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  // Zero must not get through: jobs_for in main.cpp takes 0 as no number given and uses one job
  // per core. `jobs` is written only once the number is accepted, so a refused one leaves it
  // alone.
  if (n < 1 || n > 1024) return false;
  jobs = n;
  return true;
}

// Mode::filter stands for no mode chosen yet, which is why any mode may replace it. Naming the
// same mode twice is accepted; a second, different one is an error and leaves the first in place.
bool set_mode(Options& options, Mode mode, std::string& error) {
  if (options.mode != Mode::filter && options.mode != mode) {
    error = "--in-place, --check and --diff exclude one another";
    return false;
  }
  options.mode = mode;
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  // These two remember that the option was given, which the values alone do not tell: "--ext
  // .bas,.bi" names just the default list. The filter's check after the loop needs them.
  bool extensions_given = false;
  bool jobs_given = false;
  bool options_end = false;
  // The strings live here until the parse ends, and the vector no longer changes, so the views
  // taken below (`arg`, `number`, `list`) stay valid. The split has to come first, as the loop
  // compares whole arguments and would not know "-rh".
  const std::vector<std::string> args = split_bundles(argc, argv);
  const size_t count = args.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is a path, standing for standard input. An empty argument counts as a path as
    // well, and is tested before front(), which must not be called on an empty view.
    if (options_end || arg == "-" || arg.empty() || arg.front() != '-') {
      options.paths.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      // The loop goes on after this, so a later unknown option is still an error, even with --help
      // before it.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--in-place") {
      if (!set_mode(options, Mode::in_place, error)) return false;
    } else if (arg == "--check") {
      if (!set_mode(options, Mode::check, error)) return false;
    } else if (arg == "--diff") {
      if (!set_mode(options, Mode::diff, error)) return false;
    } else if (arg == "--tidy") {
      options.tidy = true;
    } else if (arg == "--no-verify") {
      options.verify = false;
    } else if (arg == "--keep-header") {
      options.keep.keep_header();
    } else if (arg == "--keep" || arg.starts_with("--keep=")) {
      std::string pattern;
      // The prefix "--keep=" is seven characters long. In the other form the next argument is
      // taken as the pattern whatever it looks like, and `i` moves past it so that it is not read
      // again as an option or a path.
      if (arg.starts_with("--keep=")) {
        pattern = arg.substr(7);
      } else if (i + 1 < count) {
        pattern = args[++i];
      } else {
        error = "--keep needs a pattern, such as --keep '^\\s*TODO'";
        return false;
      }
      // Each pattern is compiled as it is met and added to those before it. One that does not
      // compile thus stops the run before any file is opened.
      if (!options.keep.add_pattern(pattern, error)) return false;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--clean") {
      options.walk.clean = true;
    } else if (arg == "--hidden") {
      options.walk.hidden = true;
    } else if (arg == "-r" || arg == "--recursive") {
      options.walk.recursive = true;
    } else if (arg == "-j" || arg == "--jobs" || arg.starts_with("--jobs=")) {
      // Stays empty when -j is the last argument. parse_jobs refuses an empty text, so a missing
      // number and a bad one end in the same message.
      std::string_view number;
      if (arg.starts_with("--jobs=")) {
        number = arg.substr(7);
      } else if (i + 1 < count) {
        number = args[++i];
      }
      if (!parse_jobs(number, options.jobs)) {
        error = "-j takes a number of jobs from 1 to 1024, such as -j 4";
        return false;
      }
      jobs_given = true;
    } else if (arg == "--ext" || arg.starts_with("--ext=")) {
      std::string_view list;
      if (arg == "--ext") {
        if (i + 1 == count) {
          error = "--ext needs a list of extensions, such as --ext .bas,.bi";
          return false;
        }
        list = args[++i];
      } else {
        list = arg.substr(6);
      }
      if (!parse_extensions(list, options.walk.extensions)) {
        error = "--ext takes extensions that begin with a dot, separated by commas, such as "
                "--ext .bas,.bi";
        return false;
      }
      extensions_given = true;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  // Help and version need no files, so the checks below are skipped: "--check --help" prints the
  // help although no path is named.
  if (options.help || options.version) return true;
  if (options.mode == Mode::filter) {
    if (options.walk.recursive || extensions_given || options.walk.clean ||
        options.walk.hidden || jobs_given) {
      error = "-r, --ext, --hidden, --clean and -j go with --in-place, --check or --diff";
      return false;
    }
    // No path at all is fine here: run_filter then reads standard input.
    if (options.paths.size() > 1) {
      error = "one file at a time to standard output; use --in-place for several";
      return false;
    }
    return true;
  }
  // Unlike the filter, these modes do not fall back to standard input; it has to be named as "-".
  // With --in-place even that fails later, in treat_file, as a failure of that one path.
  if (options.paths.empty()) {
    error = "no file named";
    return false;
  }
  if (options.walk.clean && !options.walk.recursive) {
    error = "--clean removes what a walk finds; it goes with -r";
    return false;
  }
  if (options.walk.hidden && !options.walk.recursive) {
    error = "--hidden takes the hidden files and folders a walk finds; it goes with -r";
    return false;
  }
  // Only the modes that write nothing can fail here, since the filter has already returned.
  if (options.force && options.mode != Mode::in_place) {
    error = "--force goes with --in-place";
    return false;
  }
  return true;
}

// The delimiter `help` is needed: an example below holds a closing parenthesis followed by a
// double quote, which would end a raw string without one. Backslashes print as they stand. The
// text is a literal that lasts as long as the program, so the caller must not free it. It restates
// defaults, limits and exit statuses that the code sets elsewhere, so a change to one of them has
// to be made here too.
const char* help_text() {
  return R"help(NAME
    cutcomments - remove the comments of the host's language from source files

SYNOPSIS
    cutcomments [--tidy] [--keep REGEX]... [--keep-header] [--no-verify] [FILE]
    cutcomments --in-place [--tidy] [--keep REGEX]... [--keep-header] [--no-verify] [--force] [-r [--hidden] [--clean]] [--ext LIST] [-j N] [--] PATH...
    cutcomments --check [--tidy] [--keep REGEX]... [--keep-header] [--no-verify] [-r [--hidden] [--clean]] [--ext LIST] [-j N] [--] PATH...
    cutcomments --diff [--tidy] [--keep REGEX]... [--keep-header] [--no-verify] [-r [--hidden] [--clean]] [--ext LIST] [-j N] [--] PATH...

DESCRIPTION
    Removes line comments (' to the end of the line) and block comments (/' to '/);
    double-quoted literals and everything else stay as they are. Without a mode, the
    comment-free text of FILE, or of standard input when FILE is - or missing, goes to
    standard output. A file that begins with a UTF-16 or UTF-32 byte-order mark (either
    byte order) is read in its encoding and written back in it, after its mark, each kept
    stretch byte for byte; one that is no valid text of its encoding (an unpaired
    surrogate, a last code unit cut short) is refused, naming the byte offset. A UTF-8 mark
    stays as it is. Other files holding a zero byte, and files of more than 2147483645
    bytes, are refused.
    Every rewrite is verified first: a comment whose removal would change the code stays
    whole (see VERIFICATION).

MODES
    --in-place  Rewrite each file that holds comments: the new text goes to a temporary
                file in the same folder, which is flushed and renamed over the file, so
                the file is either as it was or wholly rewritten. Owner, group, permission
                bits and extended attributes are kept. A file is left as it is, and named
                on standard error, when it is not writable, when it changed while it was
                treated, when its owner or group cannot be kept, or when it has other hard
                links (they would keep the comments); --force rewrites the last two kinds.
                A symbolic link named on the command line stays a link and its target is
                rewritten; a walk never follows or writes through a link.
    --check     Write nothing; list each file holding comments with the number of bytes
                that would go.
    --diff      Write nothing; print a unified diff of what --in-place would change,
                for `patch -p0`. Names holding blanks, quotes, backslashes or control
                bytes are C-quoted in double quotes, as diff(1) does. A UTF-16 or UTF-32
                file's diff shows its text in UTF-8 (as a UTF-8 copy of it would have
                it), which patch does not apply to the file itself.

OPTIONS
    --tidy      Also clean up what the removal leaves: lines that held only comments
                disappear, blanks before a comment at the end of a line go, and every line
                keeps its line ending (LF or CRLF). Untouched lines stay byte for byte.
    --keep REGEX
                Keep whole each comment whose text matches the pattern (PCRE2 syntax); may
                be given more than once. The pattern sees the comment's text after its
                marker (', REM or /') and before a closing '/, so a comment written
                '' TODO shows it as ' TODO, its second apostrophe included:
                "^['\s]*TODO" matches ' TODO and '' TODO alike. Every other comment goes
                as it would without --keep. A pattern that does not compile is an error.
    --keep-header
                Keep the comments before the first line of code (a licence header).
    --no-verify
                Neither verify, nor keep comments whole, nor put back line ends: exactly
                the exported procedures' result (with what --tidy and --keep change).
    -r, --recursive
                Walk the folders named, without following symbolic links, taking the files
                whose names end in one of the extensions, in any letter case, and leaving
                out files and folders whose names begin with a dot (.git, .hidden.bas).
                Paths named on the command line are taken whatever their names.
    --hidden    With -r, also walk the files and folders whose names begin with a dot.
    --ext LIST  The extensions a walk takes, each with its dot, separated by commas
                (default: .bas,.bi).
    --force     With --in-place, also rewrite a file with several hard links (this name
                gets the new text, the others keep the old one) and a file whose owner or
                group cannot be kept (it then belongs to you, without setuid or setgid).
    --clean     Remove the temporary files (.NAME.cc-XXXXXX) an interrupted run left in
                the folders walked; without it they are only reported.
    -j N, --jobs N
                Treat N files at once (default: one per core this process may use). What
                is printed, and the exit status, are the same as with -j 1, in the same
                order.
    -h, --help  This text.
    --version   The version.
    --          Everything after it is a file name, even when it begins with a dash.

    Short options may be bundled: -rh is -r -h, -rj4 is -r -j 4.

VERIFICATION
    A comment whose removal would change the program's code, as the language reads it, is
    kept whole; every other comment goes. The language's own lexer (nesting block
    comments, REM, escapes in !"..." literals, metacommands, a lone CR as a line end) reads
    the text before and after; the code token streams (words, numbers, literals byte for
    byte, other characters, metacommands, line ends) must be the same. Where they would
    not be, every removed stretch overlapping code, or overlapping a comment whose removal
    changes the code, is put back, and the result is compared once more. No file is
    refused for it: each comment kept is named on standard error at its first line,
        prog.bas:15: comment kept: removing it would change the code (a nested block comment)
    and the exit status takes it for code (--check exits 0 when only such comments
    remain). The causes, each with an example:
        a nested block comment:
            /' old: /' inner '/ still a comment '/
            x = 1
        a backslash escape in a !"..." literal, hiding a marker:
            s = !"say \" ' hi" ' greeting
            x = 1
        a REM comment holding a comment marker:
            REM see /' below
            x = 1 ' '/
        two words would be joined:
            total = sub/' no blank '/count
            x = 1
        a line comment ended by a carriage return alone (CR shown as \r):
            a = 1 ' note\rb = 2
            x = 1
        an unclosed block comment, running to the end:
            x = 1
            /' never closed
    Every mode but --no-verify also gives each line back its own line end: the CR a line
    comment took from a CRLF line is put back.

INTERRUPTS
    SIGINT, SIGTERM or SIGHUP stops a run at once: the file being written stays as it was
    and its temporary file is removed, the files already rewritten stay rewritten, a line
    tells how many there were, and the run ends with the signal (status 130, 143, 129).

EXIT STATUS
    0  done; with --check or --diff: nothing would change
    1  --check: some file holds comments that go; --diff: a change was printed
    2  an error: a bad command line, or a file that could not be read, treated or
       written (it is named on standard error; the other files are still treated)

EXAMPLES
    cutcomments prog.bas > prog-clean.bas
    cutcomments --tidy < prog.bas
    cutcomments --diff --tidy src/*.bas | less
    cutcomments --check -r src || echo "comments left in src"
    cutcomments --in-place --tidy -r --ext .bas,.bi,.inc src
    cutcomments --in-place --keep-header --keep "^['\s]*(TODO|FIXME)" -r src
    cutcomments --check -- -odd-name.bas
)help";
}

}  // namespace cutcomments
