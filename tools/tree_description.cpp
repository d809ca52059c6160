/*
 * Turns the text of a tree description into a TreeDescription, one line at a time.
 * ParseDescription cuts the text into lines, SplitWords cuts a line into words, and Parser::Line
 * either opens a section or hands the key to the method of the open section. Opening a server,
 * user, group, route or mail user appends an entry to its vector, and later keys write to the last
 * entry of that vector. Defaults that depend on the whole text are filled in by Finish, which has
 * to run after the last line.
 */
#include "tools/tree_description.h"

#include <map>
#include <optional>

#include "server/text_util.h"

namespace tools {
namespace {

// Words of a line: blanks separate, "..." keeps blanks and "#" (with \" and
// \\ inside), a "#" that starts a word ends the line.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& problem) {
  // Words come out without their quotes, and a blank or comment line gives no words and still
  // succeeds. A quote counts only at the start of a word: ab"c is kept as it stands, while "a"b
  // gives the two words a and b. An empty pair of quotes gives an empty word.
  size_t i = 0;
  while (i < line.size()) {
    // Counting \r as a blank lets text with CRLF line ends parse the same way, since the caller
    // cuts at \n alone.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // The character after a backslash is taken as it is, so a backslash inside quotes has to
        // be doubled. Outside quotes a backslash is an ordinary character.
        if (c == '\\' && i < line.size()) c = line[i++];
        word += c;
      }
      if (!closed) {
        problem = "a quoted value has no closing \"";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return true;
}

std::optional<int16_t> Number(const std::string& text) {
  int16_t value = 0;
  if (!server::DecimalValue(text, value)) return std::nullopt;
  return value;
}

// A number, or one of the names (their index is the value).
std::optional<int16_t> NumberOrName(const std::string& text, std::initializer_list<const char*> names) {
  int16_t index = 0;
  const std::string upper = server::UpperCase(text);
  for (const char* name : names) {
    if (upper == server::UpperCase(name)) return index;
    ++index;
  }
  return Number(text);
}

// Keeps the open section between lines. It writes straight into the caller's TreeDescription, so
// that object must outlive the parser.
class Parser {
 public:
  explicit Parser(TreeDescription& out) : out_(out) {}

  // Needs at least one word, as it reads words[0] at once. Section words are tested before the
  // keys of the open section, so a section's own keys can't reuse them; this is why a route has
  // ROUTE_GROUP and ROUTE_USER.
  bool Line(const std::vector<std::string>& words, std::string& problem) {
    const std::string key = server::UpperCase(words[0]);
    // The value is the rest of the line, words joined by one blank.
    std::string value;
    for (size_t i = 1; i < words.size(); ++i) value += (i > 1 ? " " : "") + words[i];

    if (key == "SERVER") return OpenServer(value, problem);
    if (key == "USER") return OpenUser(value, problem);
    if (key == "LINE") return OpenLine(value, problem);
    // Inside a user, "group public|private <name> <members>" is one of the
    // user's address book groups; anywhere else "group" opens a routing group.
    const bool address_group = section_ == kUser && words.size() > 1 &&
                               (server::UpperCase(words[1]) == "PUBLIC" || server::UpperCase(words[1]) == "PRIVATE");
    if (key == "GROUP" && !address_group) return OpenSection(kGroup, value, problem);
    if (key == "CSI") return OpenSection(kCsi, value, problem);
    if (key == "MAIL") return OpenSection(kMail, value, problem);
    if (section_ == kGroup) return GroupKey(key, value, problem);
    if (section_ == kCsi) return CsiKey(key, value, problem);
    if (section_ == kMail) return MailKey(key, value, problem);
    if (line_ != nullptr && section_ == kLine) return LineKey(key, value, problem);
    if (section_ == kServer) return ServerKey(key, value, problem);
    if (section_ == kUser) {
      bool handled = false;
      // Gets the separate words, not the joined value, because an address group line has several
      // parts. The result counts only if handled is set; otherwise the key is tried as one of
      // UserKey's.
      const bool good = ClientUserLine(words, out_.users.back().client, handled, problem);
      if (handled) return good;
      return UserKey(key, value, problem);
    }
    problem = "\"" + words[0] + "\" outside a server or user section";
    return false;
  }

  // Waits for the end of the text because a route may come before the group it names. The codes
  // must match exactly, case included, and if two groups share a code the later one's file is
  // used.
  void Finish() {
    // A CSI route to a group takes the group's member file unless it names one.
    for (CsiRouteDescription& route : out_.csi_routes)
      if (route.group_file.empty())
        for (const GroupDescription& group : out_.groups)
          if (group.routing_code == route.group) route.group_file = group.group_file;
    for (size_t i = 0; i < out_.servers.size(); ++i)
      if (!lines_given_[i]) out_.servers[i].fax_lines_text = std::to_string(highest_line_[i]);
  }

 private:
  enum Section { kNone, kServer, kLine, kUser, kGroup, kCsi, kMail };

  // "group <routing code>", "csi <remote id>", "mail <user name>".
  bool OpenSection(Section section, const std::string& value, std::string& problem) {
    if (value.empty()) {
      problem = "a routing group, CSI route or mail user needs its name";
      return false;
    }
    if (section == kGroup) {
      GroupDescription group;
      group.routing_code = value;
      // "Sales East" is cut to "Sales Ea" and becomes SALES_EA.GRP. A later "file" key replaces
      // this name.
      group.group_file = server::UpperCase(value.substr(0, 8)) + ".GRP";
      for (char& c : group.group_file)
        if (c == ' ') c = '_';
      out_.groups.push_back(group);
    } else if (section == kCsi) {
      CsiRouteDescription route;
      route.remote_id = value;
      out_.csi_routes.push_back(route);
    } else {
      MailUserDescription mail;
      mail.user_name = value;
      out_.mail_users.push_back(mail);
    }
    section_ = section;
    line_ = nullptr;
    return true;
  }

  // The back() is valid because the section becomes kGroup only after a group has been appended;
  // the other key methods rely on the same rule. The comma expressions assign and then return
  // true. One "member" line adds one member, even if its value has several words.
  bool GroupKey(const std::string& key, const std::string& value, std::string& problem) {
    GroupDescription& group = out_.groups.back();
    if (key == "FILE") return (group.group_file = value, true);
    if (key == "MEMBER") return (group.members.push_back(value), true);
    problem = "unknown group key \"" + key + "\"";
    return false;
  }

  bool CsiKey(const std::string& key, const std::string& value, std::string& problem) {
    CsiRouteDescription& route = out_.csi_routes.back();
    if (key == "PRINT_PORT") return SetNumber(route.print_port, value, Number(value), key, problem);
    if (key == "PRINT_TYPE")
      return SetNumber(route.print_type, value, NumberOrName(value, {"pcl", "postscript"}), key, problem);
    if (key == "ROUTE_GROUP") return (route.group = value, true);
    if (key == "GROUP_FILE") return (route.group_file = value, true);
    if (key == "ROUTE_USER") return (route.user = value, true);
    problem = "unknown csi key \"" + key + "\"";
    return false;
  }

  bool MailKey(const std::string& key, const std::string& value, std::string& problem) {
    MailUserDescription& mail = out_.mail_users.back();
    // The position here is the index in mail.lines, so a "p" line fills lines[1].
    const char* const lines[] = {"M", "P", "D", "L"};
    for (size_t k = 0; k < 4; ++k)
      if (key == lines[k]) return (mail.lines[k] = value, true);
    if (key == "COVER") return (mail.cover_page = value, true);
    if (key == "KIND")
      return SetNumber(mail.mail_kind, value, NumberOrName(value, {"none", "msm", "ccm", "wpo", "mhs", "not"}), key,
                       problem);
    problem = "unknown mail key \"" + key + "\"";
    return false;
  }

  bool OpenServer(const std::string& value, std::string& problem) {
    auto number = Number(value);
    if (!number) {
      problem = "\"server\" needs the server number";
      return false;
    }
    server::ServerConfigRecord config;
    config.server_number = *number;
    config.retry_text = "3";
    config.delay_text = "5";
    for (server::LineConfig& line : config.lines) {
      line.rgroup = "None";
      line.ruser = "None";
    }
    out_.servers.push_back(config);
    // These two vectors grow together with out_.servers, because Finish reads all three with the
    // same index.
    lines_given_.push_back(false);
    highest_line_.push_back(0);
    section_ = kServer;
    line_ = nullptr;
    return true;
  }

  bool OpenLine(const std::string& value, std::string& problem) {
    // A "line" may follow another "line" directly, both belonging to the last server. Once a user,
    // group, route or mail user is open, a new "server" is needed first.
    if (section_ != kServer && section_ != kLine) {
      problem = "\"line\" outside a server section";
      return false;
    }
    auto number = Number(value);
    if (!number || *number < 1 || *number > server::kConfigLines) {
      problem = "\"line\" needs a line number from 1 to 8";
      return false;
    }
    line_ = &out_.servers.back().lines[*number - 1];
    // The explicit int is needed because the arguments are an int and an int16_t, from which
    // std::max can't deduce one type.
    highest_line_.back() = std::max<int>(highest_line_.back(), *number);
    section_ = kLine;
    return true;
  }

  bool OpenUser(const std::string& value, std::string& problem) {
    if (value.empty() || value.find(' ') != std::string::npos || value.size() > 8) {
      problem = "\"user\" needs a user id of up to 8 characters";
      return false;
    }
    UserDescription user;
    user.user_id = value;
    out_.users.push_back(user);
    section_ = kUser;
    line_ = nullptr;
    return true;
  }

  // Leaves target untouched when parsed is empty. The text and key are passed along just for the
  // message, such as "blue" is not a value for PTYPE.
  bool SetNumber(int16_t& target, const std::string& value, std::optional<int16_t> parsed,
                 const std::string& key, std::string& problem) {
    if (!parsed) {
      problem = "\"" + value + "\" is not a value for " + key;
      return false;
    }
    target = *parsed;
    return true;
  }

  bool ServerKey(const std::string& key, const std::string& value, std::string& problem) {
    server::ServerConfigRecord& config = out_.servers.back();
    if (key == "RETRIES") return (config.retry_text = value, true);
    if (key == "DELAY") return (config.delay_text = value, true);
    if (key == "LINES") {
      config.fax_lines_text = value;
      // Keeps Finish from replacing the given text with the highest line number.
      lines_given_.back() = true;
      return true;
    }
    if (key == "DEVICE")
      return SetNumber(config.device_type, value,
                       NumberOrName(value, {"cas", "gammafax", "faxination", "brooktrout"}), key, problem);
    if (key == "OPTIONS")
      return SetNumber(config.options, value, NumberOrName(value, {"none", "csi", "did", "both"}), key, problem);
    if (key == "CONVERTER")
      return SetNumber(config.converter, value,
                       NumberOrName(value, {"none", "ultrascript", "gammascript", "laserfax"}), key, problem);
    problem = "unknown key \"" + key + "\"";
    return false;
  }

  bool LineKey(const std::string& key, const std::string& value, std::string& problem) {
    server::LineConfig& line = *line_;
    if (key == "RPRNP") return (line.rprnp = value, true);
    if (key == "PREFIX") return (line.prefix = value, true);
    if (key == "RGROUP") return (line.rgroup = value, true);
    if (key == "RUSER") return (line.ruser = value, true);
    if (key == "MPLX") return (line.mplx = value, true);
    if (key == "RESERVED") return SetNumber(line.reserved, value, Number(value), key, problem);
    if (key == "INCOMING") return SetNumber(line.incoming, value, Number(value), key, problem);
    if (key == "OUTGOING") return SetNumber(line.outgoing, value, Number(value), key, problem);
    if (key == "PPORT") return SetNumber(line.pport, value, Number(value), key, problem);
    if (key == "PTYPE")
      return SetNumber(line.ptype, value, NumberOrName(value, {"pcl", "postscript"}), key, problem);
    if (key == "LX_TYPE")
      return SetNumber(line.lx_type, value, NumberOrName(value, {"none", "receive", "send", "both"}), key,
                       problem);
    // A key of the server after its lines goes on with the server.
    section_ = kServer;
    return ServerKey(key, value, problem);
  }

  bool UserKey(const std::string& key, const std::string& value, std::string& problem) {
    UserDescription& user = out_.users.back();
    if (key == "NAME") return (user.name = value, true);
    if (key == "PASSWORD") return (user.password = value, true);
    if (key == "COVER") return (user.cover_page = value, true);
    if (key == "ROUTING_ID") return (user.routing_id = value, true);
    if (key == "SERVER_TEXT") return (user.server_text = value, true);
    if (key == "BARRED_PREFIX") return (user.barred_prefix = value, true);
    if (key == "NUMBER") {
      auto number = Number(value);
      // The lower bound also keeps -1, the mark for a number not given, from being written in the
      // text.
      if (!number || *number < 0 || *number > 4095) {
        problem = "a user number is 0 to 4095";
        return false;
      }
      user.number = *number;
      return true;
    }
    if (key == "LAST_DOCUMENT") {
      // SetNumber writes through an int16_t reference, which can't bind to the unsigned field, so
      // the value passes through a local.
      int16_t number = 0;
      if (!SetNumber(number, value, Number(value), key, problem)) return false;
      user.last_document = static_cast<uint16_t>(number);
      return true;
    }
    // The pointers lead into the user open now, so the map is built anew for each call and must
    // not be kept.
    const std::map<std::string, int16_t*> numbers = {
        {"QUEUE_LEVEL", &user.queue_level},       {"PHONEBOOK", &user.default_phonebook},
        {"FAX_TYPE", &user.fax_type},             {"PRINTER_TYPE", &user.printer_type},
        {"PRINTER_PORT", &user.printer_port},     {"COVER_DEFAULT", &user.cover_default},
        {"HARD_COPY_DEFAULT", &user.hard_copy_default}, {"PRIORITY_DEFAULT", &user.priority_default},
    };
    if (auto it = numbers.find(key); it != numbers.end())
      return SetNumber(*it->second, value, Number(value), key, problem);
    if (key == "INBOUND_MAIL") {
      int16_t flag = 0;
      if (!SetNumber(flag, value, Number(value), key, problem)) return false;
      user.inbound_mail = static_cast<uint8_t>(flag);
      return true;
    }
    problem = "unknown user key \"" + key + "\"";
    return false;
  }

  TreeDescription& out_;
  Section section_ = kNone;
  // Points into the last server's lines. Appending to out_.servers may move them, so OpenServer
  // clears it.
  server::LineConfig* line_ = nullptr;
  std::vector<bool> lines_given_;
  std::vector<int> highest_line_;
};

}  // namespace

bool ParseDescription(std::string_view text, TreeDescription& out, std::string& error) {
  // Entries from an earlier parse are dropped. After a failure, out holds what was read up to that
  // point, without the defaults of Finish.
  out = TreeDescription{};
  Parser parser(out);
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The test for npos is needed because npos + 1 wraps to 0, which would return the same text
    // again and never end the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::vector<std::string> words;
    std::string problem;
    // Blank and comment lines stop at the empty() test, which protects words[0] in Line. They are
    // still counted, so the number in the error is the line's place in the text.
    if (!SplitWords(line, words, problem) || (!words.empty() && !parser.Line(words, problem))) {
      error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
  }
  parser.Finish();
  return true;
}

}  // namespace tools
