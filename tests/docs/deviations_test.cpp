// The list of deliberate differences from the DOS program (docs/DEVIATIONS.md) and the comment tags
// in the code are checked against each other: every `// Mended [id]:` or `// Faithful [id]:` in
// src/ and tools/ has its entry under the same heading, every entry has exactly one tag, ids are
// unique, and each entry names a function of the file that carries its tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The path is also a file's identity: it starts each report line, keys the lookup by path and is
// compared as plain text with the path an entry names.
struct source_file {
    std::string path;  // relative to the source tree, with forward slashes
    std::string text;
};

// One tag comment as found in a source. The id is kept as written, even when it breaks the id
// form.
struct tag {
    std::string kind;  // "Mended" or "Faithful"
    std::string id;
    std::string path;
    int line;
};

// One item of the list; kind is the text of the "## " heading it stands under, so it can be
// compared directly with a tag's kind.
struct entry {
    std::string kind;
    std::string id;
    int line;
    std::string body;  // the lines after the heading, up to a blank line, joined by blanks
};

// Used with regex_match, so the whole id must fit: "slow-sound" does, while an empty id,
// "Slow_Sound", "-a" and "a--b" do not.
const std::regex id_form("[a-z0-9]+(-[a-z0-9]+)*");

// The tags of one source file, and a problem for every tag that is not in the id form.
void collect_tags(const source_file& file, std::vector<tag>& tags,
                  std::vector<std::string>& problems) {
    // The brackets accept any text, even none, so that a badly formed id is caught and reported
    // instead of being passed over. Both patterns need the colon, which keeps ordinary prose
    // beginning with one of these words from counting as a tag.
    static const std::regex tagged(R"(//\s*(Mended|Faithful)\s*\[([^\]]*)\]\s*:)");
    static const std::regex bare(R"(//\s*(Mended|Faithful)\s*:)");
    std::istringstream in(file.text);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        const std::string where = file.path + ":" + std::to_string(line);
        std::smatch m;
        if (std::regex_search(text, m, tagged)) {
            if (!std::regex_match(m[2].str(), id_form))
                problems.push_back(where + ": tag id [" + m[2].str() + "] is not short-kebab-case");
            // A tag with a bad id is recorded all the same, so the later comparison treats it like
            // the others and may report it a second time for having no entry.
            tags.push_back({m[1].str(), m[2].str(), file.path, line});
        } else if (std::regex_search(text, m, bare)) {
            problems.push_back(where + ": " + m[1].str() + " tag without an [id]");
        }
    }
}

// The entries of the list: `### [id] Title` under `## Mended` or `## Faithful`, each followed by a
// paragraph naming the function and its file.
std::vector<entry> collect_entries(const std::string& doc, std::vector<std::string>& problems) {
    // The lazy group leaves trailing blanks to the \s*, so "## Mended  " still yields "Mended". A
    // "###" line cannot match, because a blank must follow the second #.
    static const std::regex section(R"(^## (.*?)\s*$)");
    static const std::regex heading(R"(^### \[([^\]]*)\] \S.*$)");
    std::vector<entry> entries;
    std::istringstream in(doc);
    std::string text;
    std::string kind;
    int line = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // An index and not a pointer, since adding to the vector may move its elements.
    std::size_t waiting = none;  // the entry whose body is being read
    while (std::getline(in, text)) {
        ++line;
        // The list is read in binary mode, so a file with CRLF line ends keeps the \r. Left in
        // place, it would make a blank line look non-empty and the body would run on past its end.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::smatch m;
        if (std::regex_match(text, m, section)) {
            // Any "## " heading ends the current body and replaces the kind, so a section with
            // another title may stand in the list as long as it holds no entries.
            kind = m[1].str();
            waiting = none;
            continue;
        }
        // This comes before the form check so that even a malformed heading closes the entry above
        // it; otherwise the text below would be added to the wrong body.
        if (text.rfind("###", 0) == 0) {
            waiting = none;
            const std::string where = "docs/DEVIATIONS.md:" + std::to_string(line);
            if (!std::regex_match(text, m, heading)) {
                problems.push_back(where + ": heading is not \"### [id] Title\"");
                continue;
            }
            // Such an entry is dropped, not stored without a valid kind. A tag with its id will
            // then be reported as having no entry, too.
            if (kind != "Mended" && kind != "Faithful") {
                problems.push_back(where + ": entry [" + m[1].str() +
                                   "] stands outside \"## Mended\" and \"## Faithful\"");
                continue;
            }
            if (!std::regex_match(m[1].str(), id_form))
                problems.push_back(where + ": entry id [" + m[1].str() +
                                   "] is not short-kebab-case");
            entries.push_back({kind, m[1].str(), line, ""});
            waiting = entries.size() - 1;
            continue;
        }
        // The body may be wrapped over several lines; a blank line ends it.
        if (waiting == none) continue;
        std::string& body = entries[waiting].body;
        if (text.empty()) {
            // Blank lines between the heading and the first text are skipped because the body is
            // still empty. The first blank line after some text closes the body, so further
            // paragraphs are free notes that are not checked.
            if (!body.empty()) waiting = none;
        } else {
            // Joining with one blank undoes the wrapping: "Original: read" and "on." become
            // "Original: read on.". The body pattern relies on this, as its dots do not match a
            // line break.
            body += (body.empty() ? "" : " ") + text;
        }
    }
    return entries;
}

// Every problem found between the list and the sources; empty when they agree.
std::vector<std::string> check_deviations(const std::string& doc,
                                          const std::vector<source_file>& sources) {
    std::vector<std::string> problems;
    std::vector<tag> tags;
    for (const source_file& file : sources) collect_tags(file, tags, problems);
    std::vector<entry> entries = collect_entries(doc, problems);

    // The maps hold pointers into tags and entries, so neither vector may grow from here on.
    // emplace keeps the first tag of an id; a later one is reported together with the place of the
    // first.
    std::map<std::string, const tag*> tag_of;
    for (const tag& t : tags) {
        const auto [at, fresh] = tag_of.emplace(t.id, &t);
        if (!fresh)
            problems.push_back(t.path + ":" + std::to_string(t.line) + ": tag [" + t.id +
                               "] is also at " + at->second->path + ":" +
                               std::to_string(at->second->line));
    }
    std::map<std::string, const entry*> entry_of;
    for (const entry& e : entries) {
        const auto [at, fresh] = entry_of.emplace(e.id, &e);
        if (!fresh)
            problems.push_back("docs/DEVIATIONS.md:" + std::to_string(e.line) + ": entry [" + e.id +
                               "] is listed twice");
    }

    // Goes over the tags themselves and not the map, so the second tag of a doubled id is compared
    // with the entry as well.
    for (const tag& t : tags) {
        const auto e = entry_of.find(t.id);
        const std::string where = t.path + ":" + std::to_string(t.line);
        if (e == entry_of.end()) {
            problems.push_back(where + ": tag [" + t.id + "] has no entry in docs/DEVIATIONS.md");
        } else if (e->second->kind != t.kind) {
            problems.push_back(where + ": tag [" + t.id + "] is " + t.kind +
                               " but its entry stands under " + e->second->kind);
        }
    }

    std::map<std::string, const source_file*> file_of;
    for (const source_file& file : sources) file_of[file.path] = &file;
    // Group 1 is the first function name, possibly qualified; whatever else stands inside its
    // backquotes, such as a parameter list, is skipped. More backquoted names may follow, joined
    // by a comma, "and" or "or". Group 2 is the path, which must begin with src/ or tools/. The
    // three labels must then come in this order, each with some text.
    static const std::regex body_form(
        R"(^`([A-Za-z_][A-Za-z0-9_:]*)[^`]*`(?:(?:, | and | or )`[^`]+`)* \(((?:src|tools)/[^)\s]+)\)\. )"
        R"(Original: .+ Ironvale: .+ Why: .+)");
    // The checks build on each other, so the first one that fails ends the work on that entry and
    // it gets one report from this loop.
    for (const entry& e : entries) {
        const std::string where = "docs/DEVIATIONS.md:" + std::to_string(e.line);
        const auto t = tag_of.find(e.id);
        if (t == tag_of.end()) {
            problems.push_back(where + ": entry [" + e.id + "] has no tag in src/ or tools/");
            continue;
        }
        std::smatch m;
        if (!std::regex_search(e.body, m, body_form)) {
            problems.push_back(where + ": entry [" + e.id +
                               "] does not read \"`function` (src/folder/file.cpp). Original: ... "
                               "Ironvale: ... Why: ...\"");
            continue;
        }
        const std::string function = m[1].str();
        const std::string path = m[2].str();
        // Must come before the text is looked up below: a path equal to the tag's path is certain
        // to be in file_of, whereas at() would throw for a file that was not read.
        if (path != t->second->path) {
            problems.push_back(where + ": entry [" + e.id + "] names " + path +
                               " but its tag is in " + t->second->path);
            continue;
        }
        // Keeps what follows the last colon, so "menu::draw" is searched as "draw", since a source
        // may write the name without its qualifier. Group 1 admits just letters, digits,
        // underscores and colons, so the name needs no escaping in the pattern.
        const std::string name =
            function.substr(function.rfind(':') == std::string::npos ? 0 : function.rfind(':') + 1);
        // The word boundaries stop `print_name` from being satisfied by `print_names`. The search
        // covers the whole text of the file, so a mention in a comment counts.
        const std::regex word("\\b" + name + "\\b");
        if (!std::regex_search(file_of.at(path)->text, word))
            problems.push_back(where + ": entry [" + e.id + "] names `" + function + "`, which " +
                               path + " does not mention");
    }
    return problems;
}

// A file that cannot be opened gives an empty string and no error; the caller has to notice that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The C and C++ files of src/ and tools/, in a fixed order.
std::vector<source_file> read_sources(const std::filesystem::path& root) {
    std::vector<source_file> sources;
    for (const char* folder : {"src", "tools"}) {
        // A missing folder is skipped, because the directory iterator would throw on it.
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = item.path().extension().string();
            if (!item.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
            sources.push_back({std::filesystem::relative(item.path(), root).generic_string(),
                               read_file(item.path())});
        }
    }
    // Directory iteration has no fixed order. Sorting keeps the reports the same from run to run
    // and settles which of two tags with one id counts as the first.
    std::sort(sources.begin(), sources.end(),
              [](const source_file& a, const source_file& b) { return a.path < b.path; });
    return sources;
}

// One problem per line; no problems give an empty string, which the tests below compare against.
std::string joined(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
}

// Checks the real tree. An empty list and no sources would agree with each other, so the
// assertions first make sure that both headings, some files and some tags were found.
TEST(DeviationsList, EveryTagInTheCodeHasItsEntryAndEveryEntryItsTag) {
    const std::filesystem::path root(IRV_SOURCE_DIR);
    const std::string doc = read_file(root / "docs" / "DEVIATIONS.md");
    ASSERT_NE(doc.find("## Mended"), std::string::npos);
    ASSERT_NE(doc.find("## Faithful"), std::string::npos);
    const std::vector<source_file> sources = read_sources(root);
    ASSERT_FALSE(sources.empty());
    // Thrown away here because check_deviations collects the tags again and reports the same
    // problems.
    std::vector<std::string> ignored;
    std::vector<tag> tags;
    for (const source_file& file : sources) collect_tags(file, tags, ignored);
    ASSERT_FALSE(tags.empty()) << "no tags found below " << root;

    const std::vector<std::string> problems = check_deviations(doc, sources);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// The checker itself, on small texts: an agreeing pair passes, and each way of falling apart is
// reported.
const char* const good_doc =
    "# Differences\n\n## Mended\n\n### [long-name] A name is cut\n"
    "`print_name` (src/ui/text.cpp). Original: read on. Ironvale: stops. Why: the buffer ends.\n\n"
    "## Faithful\n\n### [slow-sound] A slow sound\n"
    "`play_sound` (src/platform/sounds.cpp). Original: 22 s. Ironvale: 22 s. Why: the game's "
    "own.\n";
// The tag stands on the second line, which the doubled-tag case expects as "src/ui/text.cpp:2".
// The tag-like strings in this test are not picked up by the check of the real tree, which reads
// src/ and tools/ alone.
const source_file good_text{
    "src/ui/text.cpp", "void print_name() {\n    // Mended [long-name]: stops at the end.\n}\n"};
const source_file good_sounds{
    "src/platform/sounds.cpp",
    "// Faithful [slow-sound]: as long as the game's.\nvoid play_sound();\n"};

// Replaces the first occurrence. A missing text fails the test, as the case would otherwise run on
// an unchanged document. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(DeviationsList, AListAndTagsThatAgreePass) {
    EXPECT_EQ(joined(check_deviations(good_doc, {good_text, good_sounds})), "");
    // An entry's line may be wrapped.
    const std::string wrapped = replaced(good_doc, "Original: read on. ", "Original: read\non. ");
    EXPECT_EQ(joined(check_deviations(wrapped, {good_text, good_sounds})), "");
    // An entry may name more than one function of its file; the first must be there.
    const std::string two =
        replaced(good_doc, "`print_name` (", "`print_name` and `print_names` (");
    // Passes although `print_names` occurs nowhere in good_text, since the names after the first
    // are matched for form alone.
    EXPECT_EQ(joined(check_deviations(two, {good_text, good_sounds})), "");
}

// Each case breaks the agreeing pair in one way and looks for one message. The rest of the report
// is not compared, because one fault may cause several problems: the id listed twice also has the
// body "x", which is out of form.
TEST(DeviationsList, EachDisagreementIsReported) {
    struct fault {
        const char* what;
        std::string doc;
        std::vector<source_file> sources;
        const char* expected;  // part of the report
    };
    // Keeps the function and loses the tag, so the missing tag is what gets reported.
    const source_file text_without_tag{"src/ui/text.cpp", "void print_name() {}\n"};
    const source_file extra_tag{"src/ui/menus.cpp", "// Mended [new-one]: something else.\n"};
    // Passed after good_text in its case, so this is the tag reported as the repeat.
    const source_file second_tag{"src/ui/menus.cpp", "// Mended [long-name]: again.\n"};
    const source_file bare_tag{"src/ui/menus.cpp", "// Mended: no id.\n"};
    const source_file bad_id{"src/ui/menus.cpp", "// Faithful [Slow_Sound]: x.\n"};
    const std::string without_entry =
        replaced(good_doc,
                 "### [long-name] A name is cut\n`print_name` (src/ui/text.cpp). Original: read "
                 "on. Ironvale: stops. Why: the buffer ends.\n",
                 "");
    // For the other-heading case both sides use the id slow-sound-x and the source still mentions
    // play_sound, which leaves the kind as the one difference. The case naming another file uses a
    // path that is not among its sources, so it also shows that the path comparison precedes the
    // lookup.
    const std::vector<fault> faults = {
        {"a tag removed",
         good_doc,
         {text_without_tag, good_sounds},
         "entry [long-name] has no tag"},
        {"an entry removed",
         without_entry,
         {good_text, good_sounds},
         "tag [long-name] has no entry"},
        {"a tag without its entry",
         good_doc,
         {good_text, good_sounds, extra_tag},
         "tag [new-one] has no entry"},
        {"one id tagged twice",
         good_doc,
         {good_text, good_sounds, second_tag},
         "tag [long-name] is also at src/ui/text.cpp:2"},
        {"one id listed twice",
         replaced(good_doc, "## Faithful", "### [long-name] Again\nx\n\n## Faithful"),
         {good_text, good_sounds},
         "entry [long-name] is listed twice"},
        {"a tag under the other heading",
         replaced(good_doc, "[slow-sound]", "[slow-sound-x]"),
         {good_text, {"src/platform/sounds.cpp", "// Mended [slow-sound-x]: x.\nplay_sound\n"}},
         "tag [slow-sound-x] is Mended but its entry stands under Faithful"},
        {"a tag without an id",
         good_doc,
         {good_text, good_sounds, bare_tag},
         "src/ui/menus.cpp:1: Mended tag without an [id]"},
        {"an id not in kebab case",
         good_doc,
         {good_text, good_sounds, bad_id},
         "tag id [Slow_Sound] is not short-kebab-case"},
        {"an entry naming another file",
         replaced(good_doc, "(src/ui/text.cpp)", "(src/ui/menus.cpp)"),
         {good_text, good_sounds},
         "names src/ui/menus.cpp but its tag is in src/ui/text.cpp"},
        {"an entry naming a function its file lacks",
         replaced(good_doc, "`print_name`", "`draw_name`"),
         {good_text, good_sounds},
         "names `draw_name`, which src/ui/text.cpp does not mention"},
        {"an entry without Original/Ironvale/Why",
         replaced(good_doc, " Why: the buffer ends.", ""),
         {good_text, good_sounds},
         "entry [long-name] does not read"},
        {"a heading out of form",
         replaced(good_doc, "### [long-name] A", "### long-name A"),
         {good_text, good_sounds},
         "heading is not"},
    };
    for (const fault& f : faults) {
        const std::string report = joined(check_deviations(f.doc, f.sources));
        EXPECT_NE(report.find(f.expected), std::string::npos)
            << f.what << ": expected \"" << f.expected << "\" in:\n"
            << report;
    }
}

}  // namespace
