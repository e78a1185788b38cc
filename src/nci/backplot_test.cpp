// The backplot of small hand-made NCI files, read as XML: the path data of every move (arcs of
// each direction above and below half a turn, full circles, arcs of the other planes and arcs
// with a wrong centre), the guide pairs, the markers and the tooltips; the summary's lengths,
// extents and time worked out by hand; pictures that are never left half written.
#include "nci/backplot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_host.h"

namespace wirerev {
namespace {

constexpr double kPi = std::numbers::pi;

// ---- A small XML reader: well-formedness, elements, attributes, text ----

struct Xml {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the character data right inside, entities decoded
  std::vector<Xml> children;

  std::string Attr(const std::string& key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return "";
  }
  bool Has(const std::string& key) const {
    for (const auto& a : attributes) {
      if (a.first == key) return true;
    }
    return false;
  }
  const Xml* Child(const std::string& childName) const {
    for (const Xml& c : children) {
      if (c.name == childName) return &c;
    }
    return nullptr;
  }
  // The first element below this one (this one included) whose id is `id`.
  const Xml* ById(const std::string& id) const {
    if (Attr("id") == id) return this;
    for (const Xml& c : children) {
      if (const Xml* found = c.ById(id)) return found;
    }
    return nullptr;
  }
  void Each(const std::function<void(const Xml&)>& visit) const {
    visit(*this);
    for (const Xml& c : children) c.Each(visit);
  }
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  // The document's root element; false with the reason when the text is not well-formed.
  bool Read(Xml& root, std::string& error) {
    const bool ok = Document(root);
    if (!ok) error = error_ + " at offset " + std::to_string(pos_);
    return ok;
  }

 private:
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }
  bool At(std::string_view prefix) const { return s_.substr(pos_).starts_with(prefix); }
  void Space() {
    while (pos_ < s_.size() && std::string_view(" \t\r\n").find(s_[pos_]) != std::string::npos)
      ++pos_;
  }
  bool Name(std::string& out) {
    const auto start = [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
    };
    const auto part = [&](char c) {
      return start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    };
    if (pos_ >= s_.size() || !start(s_[pos_])) return Fail("a name expected");
    const size_t begin = pos_;
    while (pos_ < s_.size() && part(s_[pos_])) ++pos_;
    out = std::string(s_.substr(begin, pos_ - begin));
    return true;
  }
  // Character data up to `stop`, with the entities decoded; no '<' and no lone '&'.
  bool Chars(std::string& out, char stop) {
    while (pos_ < s_.size() && s_[pos_] != stop) {
      const char c = s_[pos_];
      if (c == '<') return Fail("'<' in character data");
      if (c != '&') {
        out += c;
        ++pos_;
        continue;
      }
      const size_t semicolon = s_.find(';', pos_);
      if (semicolon == std::string_view::npos) return Fail("an unfinished entity");
      const std::string_view entity = s_.substr(pos_ + 1, semicolon - pos_ - 1);
      if (entity == "amp")
        out += '&';
      else if (entity == "lt")
        out += '<';
      else if (entity == "gt")
        out += '>';
      else if (entity == "quot")
        out += '"';
      else if (entity == "apos")
        out += '\'';
      else
        return Fail("an unknown entity " + std::string(entity));
      pos_ = semicolon + 1;
    }
    return true;
  }
  bool Element(Xml& e, int depth) {
    if (depth > 64) return Fail("nested too deep");
    ++pos_;  // '<'
    if (!Name(e.name)) return false;
    std::set<std::string> seen;
    for (;;) {
      const size_t before = pos_;
      Space();
      if (At("/>")) {
        pos_ += 2;
        return true;
      }
      if (At(">")) {
        ++pos_;
        break;
      }
      if (pos_ == before) return Fail("a blank expected before an attribute");
      std::string key, value;
      if (!Name(key)) return false;
      if (!seen.insert(key).second) return Fail("attribute " + key + " twice");
      Space();
      if (!At("=")) return Fail("'=' expected");
      ++pos_;
      Space();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return Fail("a quote");
      const char quote = s_[pos_++];
      if (!Chars(value, quote)) return false;
      if (pos_ >= s_.size()) return Fail("an unclosed attribute");
      ++pos_;
      e.attributes.emplace_back(key, value);
    }
    for (;;) {
      if (pos_ >= s_.size()) return Fail("element " + e.name + " not closed");
      if (At("</")) {
        pos_ += 2;
        std::string closing;
        if (!Name(closing)) return false;
        if (closing != e.name) return Fail("</" + closing + "> closes <" + e.name + ">");
        Space();
        if (!At(">")) return Fail("'>' expected");
        ++pos_;
        return true;
      }
      if (At("<!--")) {
        const size_t end = s_.find("-->", pos_);
        if (end == std::string_view::npos) return Fail("an unclosed comment");
        pos_ = end + 3;
      } else if (At("<!") || At("<?")) {
        return Fail("markup declarations or instructions in content");
      } else if (At("<")) {
        e.children.emplace_back();
        if (!Element(e.children.back(), depth + 1)) return false;
      } else if (!Chars(e.text, '<')) {
        return false;
      }
    }
  }
  bool Document(Xml& root) {
    // Every byte belongs to a UTF-8 character.
    for (size_t i = 0; i < s_.size();) {
      const auto b = static_cast<unsigned char>(s_[i]);
      const size_t n = b < 0x80                ? 1
                       : b >= 0xc2 && b < 0xe0 ? 2
                       : b >= 0xe0 && b < 0xf0 ? 3
                       : b >= 0xf0 && b < 0xf5 ? 4
                                               : 0;
      if (n == 0 || i + n > s_.size()) return Fail("not UTF-8");
      for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s_[i + k]) & 0xc0) != 0x80) return Fail("not UTF-8");
      }
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return Fail("a control character");
      i += n;
    }
    if (At("<?xml")) {
      const size_t end = s_.find("?>");
      if (end == std::string_view::npos) return Fail("an unclosed declaration");
      pos_ = end + 2;
    }
    Space();
    if (!At("<") || At("<!")) return Fail("no root element");
    if (!Element(root, 0)) return false;
    Space();
    if (pos_ != s_.size()) return Fail("content after the root element");
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

// ---- NCI records, by hand ----

std::string Line(int code, double x, double y, double z, double feed) {
  std::ostringstream r;
  r << code << "\r\n0 " << x << " " << y << " " << z << " " << feed << " 0. 0 0 0.\r\n";
  return r.str();
}
std::string Arc(int code, double x, double y, double xc, double yc, double feed, int plane = 0,
                double depth = 0.0) {
  std::ostringstream r;
  // plane, compensation, the in-plane pair, the centre, the depth, feed and the rest
  r << code << "\r\n"
    << plane << " 0 " << x << " " << y << " " << xc << " " << yc << " " << depth << " " << feed
    << " 0. 0 0 0. 0 0.\r\n";
  return r.str();
}
std::string UpperArc(int code, double x, double y, double xc, double yc, double z) {
  std::ostringstream r;
  r << code << "\r\n0 0 " << x << " " << y << " " << xc << " " << yc << " " << z
    << " 100. 0. 0 0 0. 0 0.\r\n";
  return r.str();
}
std::string Comment(const std::string& text) {
  return "1006\r\n" + text + "\r\n";
}
const std::string kFirstTool = "1001\r\n0 10 2 1 0 0 0 0. 100. 0 0. 0. 0. 0. 0. 0. 0. 0.\r\n";
// A tool change whose thread point (threadx, thready, threadz) is (x, y, z).
std::string ToolChange(int code, double x, double y, double z) {
  std::ostringstream r;
  r << code << "\r\n0 10 2 1 0 0 0 0. 100. 0 " << x << " " << y << " " << z
    << " 0. 0. 0. 0. 0.\r\n";
  return r.str();
}
// A move with flag digits: 10000 threads the wire, 20000 cuts it, 1 stops the program.
std::string Flagged(int code, double x, double y, int flags) {
  std::ostringstream r;
  r << code << "\r\n0 " << x << " " << y << " 0. 100. 0. 0 " << flags << " 0.\r\n";
  return r.str();
}
const std::string kEnd = "1003\r\n0. 0. 0.\r\n";

// A square-ish outline with an arc below half a turn (counter-clockwise) and one above
// (clockwise), a rapid, a clockwise full circle and a four-axis pair: lower and upper rapid,
// then lower and upper linear. All feeds 100, but one line at feed 0 and the pair at 50.
const std::string kComment = "(SQUARE <1> & \"ARCS\" 'A')";
const std::string kSquare = Comment(kComment) + kFirstTool +  //
                            Line(0, 0, 0, 0, 100) +           // line 5: the start
                            Line(1, 10, 0, 0, 100) +          // 7
                            Arc(3, 20, 10, 10, 10, 100) +     // 9: a quarter, counter-clockwise
                            Line(1, 20, 20, 0, 100) +         // 11
                            Arc(2, 15, 25, 15, 20, 100) +     // 13: three quarters, clockwise
                            Line(1, 0, 25, 0, 100) +          // 15
                            Line(1, 0, 0, 0, 0) +             // 17: no feed
                            Line(0, 30, 0, 0, 100) +          // 19: rapid
                            Arc(2, 30, 0, 35, 0, 100) +       // 21: the full circle
                            Line(20, 30, 0, 0, 100) +         // 23: lower rapid, in place
                            Line(30, 31, 0, 10, 100) +        // 25: upper rapid
                            Line(21, 30, -10, 0, 50) +        // 27
                            Line(31, 32, -10, 10, 50) +       // 29
                            kEnd;                             // 31

Toolpath PathOf(const std::string& nci) {
  const NciReadResult read = ReadNciText(nci);
  EXPECT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
  return BuildToolpath(read.records);
}

Xml Picture(const std::string& nci) {
  const std::string svg = BackplotSvg(PathOf(nci), "part & <1>.nci");
  Xml root;
  std::string error;
  EXPECT_TRUE(XmlReader(svg).Read(root, error)) << error << "\n" << svg;
  // Self-contained: no scripts, no links, nothing fetched.
  root.Each([](const Xml& e) {
    EXPECT_NE(e.name, "script");
    EXPECT_NE(e.name, "foreignObject");
    for (const auto& [key, value] : e.attributes) {
      EXPECT_EQ(key.find("href"), std::string::npos) << e.name;
      EXPECT_FALSE(key.starts_with("on")) << e.name << " " << key;
      EXPECT_EQ(value.find("url("), std::string::npos) << e.name;
    }
    EXPECT_EQ(e.text.find("url("), std::string::npos) << e.name;
    EXPECT_EQ(e.text.find("@import"), std::string::npos) << e.name;
  });
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(root.Attr("xmlns"), "http://www.w3.org/2000/svg");
  return root;
}

// The element of `id`; an empty one, and a failure, when there is none.
const Xml& Find(const Xml& root, const std::string& id) {
  static const Xml kNone;
  const Xml* found = root.ById(id);
  if (found == nullptr) ADD_FAILURE() << "no element " << id;
  return found == nullptr ? kNone : *found;
}

// The class and path data of the moves of a guide's group.
std::vector<std::string> Moves(const Xml& root, const std::string& group) {
  std::vector<std::string> moves;
  for (const Xml& path : Find(root, group).children) {
    moves.push_back(path.Attr("class") + ": " + path.Attr("d"));
  }
  return moves;
}

std::string TitleOf(const Xml& e) {
  const Xml* title = e.Child("title");
  return title == nullptr ? "" : title->text;
}

// The points of path data made of M and L only.
std::vector<std::array<double, 2>> Points(const std::string& d) {
  std::istringstream in(d);
  std::vector<std::array<double, 2>> points;
  for (std::string command; in >> command;) {
    EXPECT_TRUE(command == "M" || command == "L") << d;
    std::array<double, 2> p;
    in >> p[0] >> p[1];
    points.push_back(p);
  }
  return points;
}

// ---- The picture ----

TEST(BackplotSvg, DrawsEveryMoveOfTheHandMadeToolpath) {
  const Xml root = Picture(kSquare);
  EXPECT_EQ(TitleOf(root), "Backplot of part & <1>.nci");

  const std::vector<std::string> main = {
      "main feed: M 0 0 L 10 0",
      "main feed: M 10 0 A 10 10 0 0 1 20 10",  // a quarter, counter-clockwise: sweep 1
      "main feed: M 20 10 L 20 20",
      "main feed: M 20 20 A 5 5 0 1 0 15 25",  // three quarters, clockwise: large arc, sweep 0
      "main feed: M 15 25 L 0 25",
      "main feed: M 0 25 L 0 0",
      "main rapid: M 0 0 L 30 0",
      // The whole circle in two halves, through the point opposite the start.
      "main feed: M 30 0 A 5 5 0 0 0 40 0 A 5 5 0 0 0 30 0",
      // The lower rapid stays where it is: nothing to draw.
      "main feed: M 30 0 L 30 -10",
  };
  EXPECT_EQ(Moves(root, "main"), main);
  EXPECT_EQ(Moves(root, "upper"), std::vector<std::string>{"upper feed: M 31 0 L 32 -10"});
  EXPECT_EQ(Moves(root, "links"),
            (std::vector<std::string>{"link: M 30 0 L 31 0", "link: M 30 -10 L 32 -10"}));

  // Drawing units, Y up: the toolpath group flips the picture's Y.
  const std::string transform = Find(root, "toolpath").Attr("transform");
  std::istringstream matrix(transform.substr(transform.find('(') + 1));
  double a, b, c, d;
  matrix >> a >> b >> c >> d;
  EXPECT_GT(a, 0.0);
  EXPECT_EQ(d, -a);

  // Markers: the start carries the comments before it, its text unescaped as it was.
  const Xml& markers = Find(root, "markers");
  ASSERT_EQ(markers.children.size(), 3u);
  const Xml& start = markers.children[0];
  EXPECT_EQ(start.Attr("class"), "start");
  EXPECT_EQ(start.Attr("cx") + " " + start.Attr("cy"), "0 0");
  EXPECT_EQ(TitleOf(start), kComment + "\nstart at X0 Y0 Z0");
  EXPECT_EQ(markers.children[1].Attr("class"), "toolchange");
  EXPECT_NE(TitleOf(markers.children[1]).find("line 3: first tool (1001)"), std::string::npos);
  const Xml& end = markers.children[2];
  EXPECT_EQ(end.Attr("class"), "end");
  EXPECT_NEAR(std::stod(end.Attr("x")) + std::stod(end.Attr("width")) / 2, 30.0, 1e-6);
  EXPECT_NEAR(std::stod(end.Attr("y")) + std::stod(end.Attr("height")) / 2, -10.0, 1e-6);
  // Every move names its NCI line in its tooltip.
  ASSERT_GE(Find(root, "main").children.size(), 2u);
  EXPECT_EQ(TitleOf(Find(root, "main").children[1]),
            "line 9: arc, counter-clockwise to X20 Y10 Z0, centre 10 10");

  // The legend shows what the picture has, and only that.
  std::set<std::string> legend;
  for (const Xml& e : Find(root, "legend").children) {
    if (e.name == "text") legend.insert(e.text);
  }
  EXPECT_EQ(legend, (std::set<std::string>{"feed", "rapid", "upper guide feed", "guide pair",
                                           "start", "tool change", "end", "origin X0 Y0"}));
  // A scale bar of a round length.
  bool scaleLabel = false;
  for (const Xml& e : Find(root, "scale").children) {
    scaleLabel |= e.text == "10 (drawing units)";
  }
  EXPECT_TRUE(scaleLabel);
}

TEST(BackplotSvg, ArcFlagsFollowTheTurnAndTheDirection) {
  struct Case {
    const char* name;
    std::string arc;  // from (10, 0), centre (0, 0) unless said otherwise
    const char* group;
    const char* move;
  };
  const Case cases[] = {
      {"clockwise, a quarter", Arc(2, 0, -10, 0, 0, 100), "main",
       "main feed: M 10 0 A 10 10 0 0 0 0 -10"},
      {"counter-clockwise, three quarters", Arc(3, 0, -10, 0, 0, 100), "main",
       "main feed: M 10 0 A 10 10 0 1 1 0 -10"},
      {"counter-clockwise, whole", Arc(3, 10, 0, 0, 0, 100), "main",
       "main feed: M 10 0 A 10 10 0 0 1 -10 0 A 10 10 0 0 1 10 0"},
      {"lower guide, clockwise, half a turn and a hair more", Arc(22, -9.9999, 0.01, 0, 0, 100),
       "main", "main feed: M 10 0 A 10 10 0 1 0 -9.9999 0.01"},
      {"lower guide, counter-clockwise", Arc(23, 0, 10, 0, 0, 100), "main",
       "main feed: M 10 0 A 10 10 0 0 1 0 10"},
      {"upper guide, clockwise", Line(30, 10, 0, 5, 0) + UpperArc(32, 0, -10, 0, 0, 5), "upper",
       "upper feed: M 10 0 A 10 10 0 0 0 0 -10"},
      {"upper guide, counter-clockwise", Line(30, 10, 0, 5, 0) + UpperArc(33, 0, 10, 0, 0, 5),
       "upper", "upper feed: M 10 0 A 10 10 0 0 1 0 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Xml root = Picture(Line(0, 10, 0, 0, 100) + c.arc);
    EXPECT_EQ(Moves(root, c.group), std::vector<std::string>{c.move});
    // Upper moves after a main move, not a lower one, are no guide pair.
    EXPECT_EQ(Moves(root, "links"), std::vector<std::string>{});
  }
}

TEST(BackplotSvg, ArcsOfOtherPlanesAndWrongCentresGoPointByPoint) {
  // An XZ and a YZ half circle seen from above are straight; a wrong centre is drawn about the
  // centre as recorded, its radius going from the start's to the end's.
  struct Case {
    const char* name;
    std::string nci;
    double radius0, radius1;  // about the centre (0, 0)
    const char* moveClass;
  };
  const Case cases[] = {
      {"XZ", Line(0, -5, 0, 0, 0) + Arc(3, 5, 0, 0, 0, 100, 2, 0), 0, 0, "main feed"},
      {"YZ", Line(0, 0, -5, 0, 0) + Arc(2, 5, 0, 0, 0, 100, 1, 0), 0, 0, "main feed"},
      {"wrong centre", Line(0, 10, 0, 0, 0) + Arc(3, 0, 12, 0, 0, 100), 10, 12,
       "main feed suspect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Xml root = Picture(c.nci);
    const Xml& main = Find(root, "main");
    ASSERT_EQ(main.children.size(), 1u);
    EXPECT_EQ(main.children[0].Attr("class"), c.moveClass);
    const std::vector<std::array<double, 2>> points = Points(main.children[0].Attr("d"));
    ASSERT_GE(points.size(), 5u);
    if (c.radius1 == 0.0) {
      // From above: the chord itself, the points along it in order.
      const bool alongX = std::string(c.name) == "XZ";
      for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][alongX ? 1 : 0], 0.0, 1e-9);
        if (i > 0) {
          EXPECT_GE(points[i][alongX ? 0 : 1], points[i - 1][alongX ? 0 : 1] - 1e-9);
        }
      }
      continue;
    }
    EXPECT_EQ(points.front(), (std::array<double, 2>{10, 0}));
    EXPECT_EQ(points.back(), (std::array<double, 2>{0, 12}));
    double previous = c.radius0;
    for (const auto& p : points) {
      const double r = std::hypot(p[0], p[1]);
      EXPECT_GE(r, previous - 1e-6);
      EXPECT_LE(r, c.radius1 + 1e-6);
      EXPECT_GE(p[0], -1e-6);  // the quarter turn counter-clockwise, not the long way round
      EXPECT_GE(p[1], -1e-6);
      previous = r;
    }
    EXPECT_NE(TitleOf(main.children[0]).find("suspect arc: radius 10 to the start, 12 to the end"),
              std::string::npos);
  }
}

TEST(BackplotSvg, APathWithoutMotionGivesAPictureThatSaysSo) {
  const std::string cases[] = {
      "", Comment("(NOTHING TO CUT)") + kFirstTool + kEnd,
      ToolChange(1001, 5, 5, 0) + Line(0, 5, 5, 0, 0) + kEnd,  // a start, and no move from it
  };
  for (const std::string& nci : cases) {
    SCOPED_TRACE(nci);
    const Xml root = Picture(nci);
    bool said = false;
    Find(root, "nomotion").Each([&](const Xml& e) {
      said |= e.text == "part & <1>.nci: no motion";
    });
    EXPECT_TRUE(said);
    EXPECT_EQ(root.ById("toolpath"), nullptr);
  }
  // The comments of a file without a move are still there to be read.
  EXPECT_EQ(TitleOf(Find(Picture(Comment("(NOTHING TO CUT)")), "nomotion")),
            "(NOTHING TO CUT)\npart & <1>.nci");
}

TEST(BackplotSvg, CommentsBecomeTheTooltipOfTheNextMove) {
  const Xml root =
      Picture(Line(0, 0, 0, 0, 0) + Comment("(FIRST)") + Comment("(SECOND <&>)") +
              Line(1, 5, 0, 0, 100) + Line(1, 5, 5, 0, 100) + Comment("(AFTER THE LAST MOVE)"));
  const Xml& main = Find(root, "main");
  ASSERT_EQ(main.children.size(), 2u);
  EXPECT_EQ(TitleOf(main.children[0]), "(FIRST)\n(SECOND <&>)\nline 7: linear to X5 Y0 Z0");
  EXPECT_EQ(TitleOf(main.children[1]), "line 9: linear to X5 Y5 Z0");
  // No end-of-program record: the end marker is the last point, and takes the last comments.
  ASSERT_FALSE(Find(root, "markers").children.empty());
  const Xml& end = Find(root, "markers").children.back();
  EXPECT_EQ(end.Attr("class"), "end");
  EXPECT_EQ(TitleOf(end),
            "(AFTER THE LAST MOVE)\nend of the toolpath (no end-of-program record) at X5 Y5 Z0");
}

TEST(BackplotSvg, TextsAreEscapedAndKeptValidXml) {
  struct Case {
    std::string text;
    std::string xml;
  };
  const Case cases[] = {
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"\"quoted\" 'too'", "&quot;quoted&quot; &apos;too&apos;"},
      {"caf\xc3\xa9 \xe2\x8c\x80 \xf0\x9f\x94\xa7\ttab\nline",
       "caf\xc3\xa9 \xe2\x8c\x80 \xf0\x9f\x94\xa7\ttab\nline"},
      {"\xe9t\xe9", "\xef\xbf\xbdt\xef\xbf\xbd"},  // Latin-1, not UTF-8
      {"a\x01"
       "b\x1b",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},                                         // control characters
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong '/'
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},                  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlEscape(c.text), c.xml);
  }
}

// ---- The summary ----

TEST(BackplotSummary, LengthsExtentsAndTimeOfTheHandMadeToolpath) {
  const Toolpath path = PathOf(kSquare);
  // Feed: lines 10 + 10 + 15 + 25 + 10 (the lower guide), arcs a quarter of r 10 (5 pi), three
  // quarters of r 5 (7.5 pi) and a whole circle of r 5 (10 pi). Rapid: 30 (the first rapid
  // only places the start; the lower rapid stays in place).
  EXPECT_NEAR(path.main.feedLength, 70.0 + 22.5 * kPi, 1e-9);
  EXPECT_NEAR(path.main.rapidLength, 30.0, 1e-12);
  EXPECT_NEAR(path.upper.feedLength, std::sqrt(101.0), 1e-12);
  EXPECT_EQ(path.upper.rapidLength, 0.0);
  // The circle reaches X 40 and the clockwise arc Y 25; the lower guide goes down to Y -10.
  const auto extents = [](const PathExtents& e) {
    std::ostringstream text;
    text << e.min[0] << ".." << e.max[0] << " " << e.min[1] << ".." << e.max[1] << " " << e.min[2]
         << ".." << e.max[2];
    return text.str();
  };
  EXPECT_EQ(extents(path.main.extents), "0..40 -10..25 0..0");
  EXPECT_EQ(extents(path.upper.extents), "31..32 -10..0 10..10");
  // At feed 100: 10 + 10 + 15 + 22.5 pi; at 50: the lower guide's 10; the line at feed 0 is
  // left out.
  EXPECT_NEAR(path.cuttingMinutes, (35.0 + 22.5 * kPi) / 100.0 + 10.0 / 50.0, 1e-12);
  EXPECT_EQ(path.feedMovesWithoutFeed, 1u);

  const std::string summary = RunSummary(path, "square.nci");
  for (const char* line : {
           "square.nci: 16 records\n",
           "        4  1     linear\n",
           "        1  3     arc, counter-clockwise\n",
           "        1  31    upper guide linear\n",
           "main path and lower guide: 11 moves\n"
           "  feed length    140.6858\n"
           "  rapid length   30\n"
           "  extents        X 0 to 40, Y -10 to 25, Z 0 to 0\n"
           "upper guide: 2 moves\n"
           "  feed length    10.0499\n"
           "  rapid length   0\n"
           "  extents        X 31 to 32, Y -10 to 0, Z 10 to 10\n",
           "  tool changes   1\n"
           "  wire threads   0\n"
           "  wire cuts      0\n"
           "  comments       1\n"
           "  suspect arcs   0\n"
           "  cutting time   1.2569 min at the programmed feed (0:01:15); 1 move without a feed "
           "not counted\n",
       }) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  }
}

TEST(BackplotSummary, ArcsAreMeasuredInTheirOwnPlane) {
  // Half circles of radius 5 from X or Y -5 to 5 about the origin, one with a climb of 3: how
  // high they go shows the direction each code turns in its plane.
  struct Case {
    const char* name;
    std::string nci;
    const char* zExtents;
    double length;
  };
  const Case cases[] = {
      {"XZ, code 3", Line(0, -5, 0, 0, 0) + Arc(3, 5, 0, 0, 0, 100, 2), "0 to 5", 5 * kPi},
      {"XZ, code 2", Line(0, -5, 0, 0, 0) + Arc(2, 5, 0, 0, 0, 100, 2), "-5 to 0", 5 * kPi},
      {"YZ, code 2", Line(0, 0, -5, 0, 0) + Arc(2, 5, 0, 0, 0, 100, 1), "0 to 5", 5 * kPi},
      {"YZ, code 3", Line(0, 0, -5, 0, 0) + Arc(3, 5, 0, 0, 0, 100, 1), "-5 to 0", 5 * kPi},
      {"XY, climbing 3", Line(0, -5, 0, 0, 0) + Arc(2, 5, 0, 0, 0, 100, 0, 3), "0 to 3",
       std::hypot(5 * kPi, 3.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Toolpath path = PathOf(c.nci);
    EXPECT_NEAR(path.main.feedLength, c.length, 1e-9);
    EXPECT_TRUE(path.suspectArcLines.empty());
    EXPECT_NE(RunSummary(path, "x").find(std::string("Z ") + c.zExtents + "\n"), std::string::npos)
        << RunSummary(path, "x");
  }
}

TEST(BackplotSummary, ReportsWhatAUserLooksFor) {
  struct Case {
    const char* name;
    std::string nci;
    const char* expected;
  };
  const Case cases[] = {
      {"no records", "", "x.nci: no records\n"},
      {"no motion", kFirstTool + kEnd, "main path and lower guide: 0 moves\n"},
      {"a wrong centre", Line(0, 10, 0, 0, 0) + Arc(3, 0, 12, 0, 0, 100),
       "  suspect arcs   1 (line 3): radius to start and to end differ\n"},
      {"a centre on the start and the end", Line(0, 10, 0, 0, 0) + Arc(3, 10, 0, 10, 0, 100),
       "  suspect arcs   1 (line 3)"},
      {"no feeds", Line(0, 0, 0, 0, 0) + Line(1, 5, 0, 0, 0),
       "  cutting time   none: no feed given\n"},
      {"only rapids", Line(0, 0, 0, 0, 0) + Line(0, 5, 0, 0, 0),
       "  cutting time   none: no feed moves\n"},
      {"an arc of no plane", Line(0, 0, 0, 0, 0) + "3\r\n9 0 5. 0. 100. 0. 0 0 0. 0 0.\r\n",
       "  arcs not drawn 1 (no plane, no coordinates)\n"},
      {"several tool changes", kFirstTool + Line(0, 0, 0, 0, 0) + kFirstTool + kFirstTool,
       "  tool changes   3\n"},
      {"a feed near 0", Line(0, 0, 0, 0, 0) + Line(1, 5, 0, 0, 1e-300),
       " min at the programmed feed (over 100000000 hours)\n"},
      {"twelve wrong centres, ten listed",
       Line(0, 10, 0, 0, 0) +
           [] {
             std::string arcs;
             for (int i = 0; i < 12; ++i) arcs += Arc(3, 0, 12, 0, 0, 100) + Line(1, 10, 0, 0, 100);
             return arcs;
           }(),
       "  suspect arcs   12 (lines 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, ...): radius"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string summary = RunSummary(PathOf(c.nci), "x.nci");
    EXPECT_NE(summary.find(c.expected), std::string::npos) << summary;
  }
}

TEST(BackplotSummary, AFileWithoutItsEndOfProgramRecordMayBeIncomplete) {
  struct Case {
    const char* name;
    std::string nci;
    bool incomplete;
  };
  const Case cases[] = {
      {"no records", "", true},
      {"cut short after a move", kFirstTool + Line(1, 5, 0, 0, 100), true},
      {"ended", kFirstTool + Line(1, 5, 0, 0, 100) + kEnd, false},
  };
  constexpr const char* kNote = "  end of program none: the file may be incomplete\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Toolpath path = PathOf(c.nci);
    EXPECT_EQ(MayBeIncomplete(path), c.incomplete);
    const std::string summary = RunSummary(path, "x.nci");
    EXPECT_EQ(summary.find(kNote) != std::string::npos, c.incomplete) << summary;
  }
}

// ---- Where the path starts, threads and cuts ----

TEST(Toolpath, TheMainPathStartsAtTheThreadPointOfTheFirstToolChange) {
  struct Case {
    const char* name;
    std::string nci;
    double feed, rapid;
    PathPoint start;  // the start marker, and the first tool change's
    const char* extents;
  };
  const Case cases[] = {
      {"a first cut straight from the thread point",
       ToolChange(1001, -5, -3, 0) + Line(1, 10, 0, 0, 2) + Line(1, 20, 0, 0, 2) + kEnd,
       std::hypot(15.0, 3.0) + 10.0,
       0.0,
       {-5, -3, 0},
       "-5..20 -3..0"},
      {"a rapid to the thread point first: of no length",
       ToolChange(1001, -12, -12, 0) + Line(0, -12, -12, 0, 0) + Line(1, -6, -12, 0, 2) + kEnd,
       6.0,
       0.0,
       {-12, -12, 0},
       "-12..-6 -12..-12"},
      {"a rapid from the thread point elsewhere",
       kFirstTool + Line(0, 5, 5, 0, 0) + kEnd,
       0.0,
       std::hypot(5.0, 5.0),
       {0, 0, 0},
       "0..5 0..5"},
      {"no tool change: the first move only places the path",
       Line(1, 10, 0, 0, 2) + Line(1, 20, 0, 0, 2) + kEnd,
       10.0,
       0.0,
       {10, 0, 0},
       "10..20 0..0"},
      {"a move before the tool change: the path is placed already",
       Line(0, 1, 1, 0, 0) + ToolChange(1001, 5, 5, 0) + Line(1, 6, 5, 0, 2) + kEnd,
       std::hypot(5.0, 4.0),
       0.0,
       {1, 1, 0},
       "1..6 1..5"},
      {"a later tool change leaves the path where it is",
       ToolChange(1001, 0, 0, 0) + Line(1, 10, 0, 0, 2) + ToolChange(1002, 50, 50, 0) +
           Line(0, 20, 0, 0, 0) + kEnd,
       10.0,
       10.0,
       {0, 0, 0},
       "0..20 0..0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Toolpath path = PathOf(c.nci);
    EXPECT_NEAR(path.main.feedLength, c.feed, 1e-9);
    EXPECT_NEAR(path.main.rapidLength, c.rapid, 1e-9);
    ASSERT_FALSE(path.markers.empty());
    EXPECT_EQ(path.markers[0].kind, MarkerKind::kStart);
    EXPECT_EQ(path.markers[0].at, c.start);
    for (const PathMarker& m : path.markers) {
      // The first tool change of a file that begins with it marks the thread point; one after
      // a move marks where the next move goes, as every later tool change does.
      if (m.kind == MarkerKind::kToolChange && m.code == 1001 && c.nci.starts_with("1001")) {
        EXPECT_EQ(m.at, c.start);
      }
    }
    std::ostringstream extents;
    extents << path.main.extents.min[0] << ".." << path.main.extents.max[0] << " "
            << path.main.extents.min[1] << ".." << path.main.extents.max[1];
    EXPECT_EQ(extents.str(), c.extents);
  }
  // The upper guide has no thread point: its first move places it.
  const Toolpath taper =
      PathOf(ToolChange(1001, -25, 0, 0) + Line(20, -25, 0, 0, 0) + Line(30, -25, 0, 25, 0) +
             Line(21, -15, 0, 0, 2) + Line(31, -15, 0, 25, 2) + kEnd);
  EXPECT_NEAR(taper.main.feedLength, 10.0, 1e-12);
  EXPECT_NEAR(taper.upper.feedLength, 10.0, 1e-12);
  EXPECT_EQ(taper.upper.rapidLength, 0.0);
}

TEST(Toolpath, EveryWireThreadAndCutIsMarked) {
  struct Case {
    const char* name;
    std::string nci;
    std::vector<std::string> marks;  // thread and cut markers: kind, point, NCI line
    size_t threads, cuts;
  };
  const Case cases[] = {
      {"two start holes",
       Flagged(0, 0, 0, 10000) + Flagged(1, 6, 0, 0) + Flagged(1, 0, 0, 0) +
           Flagged(1, 0, 0, 20000) + Flagged(0, 25, 0, 0) + Flagged(0, 25, 0, 10000) +
           Flagged(1, 33, 0, 0) + Flagged(1, 25, 0, 20000) + kEnd,
       {"thread 0 0 line 1", "cut 0 0 line 7", "thread 25 0 line 11", "cut 25 0 line 15"},
       2,
       2},
      {"with a program stop on the same move",
       Flagged(0, 0, 0, 0) + Flagged(1, 5, 0, 10001),
       {"thread 5 0 line 3"},
       1,
       0},
      {"the lower guide threads, its upper pair marks nothing more",
       Flagged(20, 1, 2, 10000) + "30\r\n0 1. 2. 30. 0. 0. 0 10000 0.\r\n" +
           Flagged(21, 5, 2, 20000) + "31\r\n0 5. 2. 30. 0. 0. 0 20000 0.\r\n",
       {"thread 1 2 line 1", "cut 5 2 line 5"},
       1,
       1},
      {"no flags", Flagged(0, 0, 0, 0) + Flagged(1, 5, 0, 1000), {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Toolpath path = PathOf(c.nci);
    std::vector<std::string> marks;
    for (const PathMarker& m : path.markers) {
      if (m.kind != MarkerKind::kThread && m.kind != MarkerKind::kCut) continue;
      std::ostringstream text;
      text << (m.kind == MarkerKind::kThread ? "thread " : "cut ") << m.at[0] << " " << m.at[1]
           << " line " << m.line;
      marks.push_back(text.str());
    }
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(path.threads, c.threads);
    EXPECT_EQ(path.cuts, c.cuts);
    const std::string summary = RunSummary(path, "x.nci");
    EXPECT_NE(summary.find("  wire threads   " + std::to_string(c.threads) + "\n" +
                           "  wire cuts      " + std::to_string(c.cuts) + "\n"),
              std::string::npos)
        << summary;
  }
}

// ---- Markers, rapids and the origin in the picture ----

// The size of a marker element: a circle's radius, a rect's half width, the largest distance of
// a path's points from (x, y).
double MarkerReach(const Xml& e, double x, double y) {
  if (e.name == "circle") return std::stod(e.Attr("r"));
  if (e.name == "rect") return std::stod(e.Attr("width")) / 2;
  std::istringstream in(e.Attr("d"));
  double reach = 0.0;
  for (std::string word; in >> word;) {
    if (word == "M" || word == "L" || word == "Z") continue;
    const double px = std::stod(word);
    double py;
    in >> py;
    reach = std::max(reach, std::hypot(px - x, py - y));
  }
  return reach;
}

TEST(BackplotSvg, MarkersOnOnePointNestAndEveryStartHoleIsNumbered) {
  // A die plate: threaded at the start (0, 0), cut there, threaded again at (25, 0), cut, and the
  // program ends back at (0, 0), threaded a third time there.
  const std::string nci = ToolChange(1001, 0, 0, 0) + Flagged(0, 0, 0, 10000) +
                          Flagged(1, 6, 0, 0) + Flagged(1, 0, 0, 20000) + Flagged(0, 25, 0, 10000) +
                          Flagged(1, 31, 0, 0) + Flagged(1, 25, 0, 20000) +
                          Flagged(0, 0, 0, 10000) + kEnd;
  const Xml root = Picture(nci);
  const Xml& markers = Find(root, "markers");
  std::vector<std::string> classes;
  std::map<std::string, double> reach;  // at (0, 0), by class
  for (const Xml& m : markers.children) {
    classes.push_back(m.Attr("class"));
    const bool atOrigin =
        m.name == "rect" ? std::abs(std::stod(m.Attr("x")) + std::stod(m.Attr("width")) / 2) < 1e-9
        : m.name == "circle" ? std::stod(m.Attr("cx")) == 0.0
                             : MarkerReach(m, 0, 0) < 1.0;
    if (atOrigin) reach[m.Attr("class")] = MarkerReach(m, 0, 0);
  }
  // The larger shapes first, so that none hides a smaller one on the same point.
  EXPECT_EQ(classes, (std::vector<std::string>{"start", "toolchange", "end", "cut", "cut", "thread",
                                               "thread", "thread"}));
  ASSERT_EQ(reach.size(), 5u);
  EXPECT_GT(reach["start"], reach["toolchange"]);
  // The end's square fits inside the tool change's diamond, the cut's cross inside the square.
  EXPECT_GT(reach["toolchange"] / std::sqrt(2.0), reach["end"] * std::sqrt(2.0));
  EXPECT_GT(reach["end"], reach["cut"] / std::sqrt(2.0));
  EXPECT_GT(reach["cut"], reach["thread"]);
  // The start holes by number, the two threads at (0, 0) on one label.
  std::vector<std::string> labels;
  for (const Xml& t : Find(root, "startholes").children) labels.push_back(t.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"1, 3", "2"}));
  EXPECT_NE(TitleOf(markers.children.back()).find("wire threaded at X0 Y0 Z0"), std::string::npos);
  std::set<std::string> legend;
  for (const Xml& e : Find(root, "legend").children) {
    if (e.name == "text" && e.text != "1") legend.insert(e.text);
  }
  EXPECT_EQ(legend, (std::set<std::string>{"feed", "rapid", "start", "tool change",
                                           "wire thread (start hole number)", "wire cut", "end",
                                           "origin X0 Y0"}));
}

// The relative luminance of a #rrggbb colour, and its contrast against white.
double ContrastOnWhite(const std::string& colour) {
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    rgb[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  const double luminance = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  return 1.05 / (luminance + 0.05);
}

TEST(BackplotSvg, RapidsShowOnAWhitePage) {
  const Xml root = Picture(kSquare);
  const Xml* styleElement = root.Child("style");
  ASSERT_NE(styleElement, nullptr);
  const std::string style = styleElement->text;
  // Drawing units per pixel, from the toolpath's transform.
  const std::string transform = Find(root, "toolpath").Attr("transform");
  const double scale = std::stod(transform.substr(transform.find('(') + 1));
  for (const char* rule : {".main.rapid{", ".upper.rapid{"}) {
    SCOPED_TRACE(rule);
    const size_t at = style.find(rule);
    ASSERT_NE(at, std::string::npos) << style;
    const std::string body = style.substr(at, style.find('}', at) - at);
    const size_t hash = body.find("stroke:#");
    ASSERT_NE(hash, std::string::npos) << body;
    EXPECT_GE(ContrastOnWhite(body.substr(hash + 7, 7)), 3.0) << body;
    const size_t width = body.find("stroke-width:");
    ASSERT_NE(width, std::string::npos);
    EXPECT_GE(std::stod(body.substr(width + 13)) * scale, 1.2) << body;  // pixels
    EXPECT_NE(body.find("stroke-dasharray:"), std::string::npos) << body;
  }
}

TEST(BackplotSvg, TheOriginIsMarkedWhenItLiesInOrNearTheDrawing) {
  struct Case {
    const char* name;
    std::string nci;
    bool origin;
  };
  const Case cases[] = {
      {"inside", Line(0, -10, -10, 0, 0) + Line(1, 10, 10, 0, 1), true},
      {"on the edge", Line(0, 0, 0, 0, 0) + Line(1, 10, 10, 0, 1), true},
      {"within the margin", Line(0, 1, 1, 0, 0) + Line(1, 100, 100, 0, 1), true},
      {"far away", Line(0, 100, 100, 0, 0) + Line(1, 200, 200, 0, 1), false},
      {"far to one side", Line(0, 100, -10, 0, 0) + Line(1, 200, 10, 0, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Xml root = Picture(c.nci);
    const Xml* origin = root.ById("origin");
    EXPECT_EQ(origin != nullptr, c.origin);
    if (origin != nullptr) {
      const std::vector<std::array<double, 2>> points = [&] {
        std::string d = origin->Attr("d");
        // "M -a 0 h 2a M 0 -a v 2a": the arms about (0, 0).
        std::istringstream in(d);
        std::string m1, h, m2, v;
        double x0, y0, dx, x1, y1, dy;
        in >> m1 >> x0 >> y0 >> h >> dx >> m2 >> x1 >> y1 >> v >> dy;
        return std::vector<std::array<double, 2>>{{x0, y0}, {x0 + dx, y0}, {x1, y1}, {x1, y1 + dy}};
      }();
      EXPECT_NEAR(points[0][0] + points[1][0], 0.0, 1e-9);
      EXPECT_EQ(points[0][1], 0.0);
      EXPECT_NEAR(points[2][1] + points[3][1], 0.0, 1e-9);
      EXPECT_EQ(points[2][0], 0.0);
      EXPECT_GT(points[1][0], 0.0);
    }
    bool inLegend = false;
    for (const Xml& e : Find(root, "legend").children) inLegend |= e.text == "origin X0 Y0";
    EXPECT_EQ(inLegend, c.origin);
  }
}

// ---- Large toolpaths ----

// Moves that fall within one pixel one after the other are drawn as one line, in their own kind
// (a suspect arc among them keeps the warning colour); a move alone, a long line or a true arc,
// is drawn as it is; the picture says what it merged. The extents are 0 to 100 both ways: 7.2
// pixels a unit, a pixel 0.139 units.
TEST(BackplotSvg, MovesWithinOnePixelAreMergedAndThePictureSaysSo) {
  std::string nci = Line(0, 0, 0, 0, 100) + Line(1, 100, 0, 0, 100) + Line(1, 100, 100, 0, 100) +
                    Line(1, 50, 50, 0, 100);  // lines 1 to 7
  // Lines 9 to 87: a scribble in a square of 0.1, rapids among the feeds; the first stays put.
  for (int k = 0; k < 40; ++k) {
    nci += Line(k % 5 == 0 ? 0 : 1, 50 + 0.1 * (k % 2), 50 + 0.1 * (k / 2 % 2), 0, 100);
  }
  nci += Line(1, 0, 100, 0, 100) +          // 89: a long line ends the run
         Arc(3, 0, 60, 0, 80, 100) +        // 91: a half circle, an arc however long
         Line(1, 0.05, 60, 0, 100) +        // 93
         Arc(3, 0.05, 60.05, 0, 60, 100) +  // 95: a tiny suspect arc
         Line(1, 0, 60, 0, 100) +           // 97
         Line(1, 0.2, 60, 0, 100) +         // 99: 1.44 pixels
         Line(1, 0.4, 60, 0, 100) + kEnd;   // 101
  const Xml root = Picture(nci);
  std::vector<std::string> titles;
  for (const Xml& move : Find(root, "main").children) {
    const std::string title = TitleOf(move);
    titles.push_back(move.Attr("class") + " | " + title.substr(0, title.find(':')) + " | " +
                     move.Attr("d").substr(0, 24));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "main feed | line 3 | M 0 0 L 100 0",
                        "main feed | line 5 | M 100 0 L 100 100",
                        "main feed | line 7 | M 100 100 L 50 50",
                        "main feed | lines 11 to 87 | M 50 50 L 50.1 50.1",
                        "main feed | line 89 | M 50.1 50.1 L 0 100",
                        "main feed | line 91 | M 0 100 A 20 20 0 0 1 0 ",
                        "main feed suspect | lines 93 to 97 | M 0 60 L 0 60",
                        "main feed | line 99 | M 0 60 L 0.2 60",
                        "main feed | line 101 | M 0.2 60 L 0.4 60",
                    }));
  EXPECT_NE(TitleOf(Find(root, "main").children[3])
                .find("39 moves, each run of them within one "
                      "pixel drawn as one line"),
            std::string::npos);
  const Xml& note = Find(root, "simplified");
  ASSERT_EQ(note.children.size(), 1u);
  EXPECT_EQ(note.children[0].text, "simplified: 42 moves within one pixel drawn as 2 lines");

  // A picture with nothing to merge says nothing of it.
  EXPECT_EQ(Picture(kSquare).ById("simplified"), nullptr);
}

// However many moves, a picture holds about as many lines as it has pixels to show them: 40,000
// moves back and forth along one edge in steps of a third of a pixel.
TEST(BackplotSvg, TensOfThousandsOfTinyMovesGiveAFewElements) {
  std::string nci = Line(0, 0, 0, 0, 100) + Line(1, 100, 100, 0, 100) + Line(0, 0, 0, 0, 100);
  for (int pass = 0; pass < 20; ++pass) {
    for (int k = 1; k <= 2000; ++k) {
      const double x = pass % 2 == 0 ? k * 0.05 : 100 - k * 0.05;
      nci += Line(1, x, 0, 0, 100);
    }
  }
  nci += kEnd;
  const std::string svg = BackplotSvg(PathOf(nci), "part.nci");
  Xml root;
  std::string error;
  ASSERT_TRUE(XmlReader(svg).Read(root, error)) << error;
  const Xml& main = Find(root, "main");
  EXPECT_LT(main.children.size(), 100u);
  EXPECT_LT(svg.size(), 400000u);
  // The merged lines still go the whole way, end to end.
  double reach = 0.0;
  for (const Xml& move : main.children) {
    for (const auto& p : Points(move.Attr("d"))) reach = std::max(reach, p[0]);
  }
  EXPECT_EQ(reach, 100.0);
  // The first pass merged, the passes over it left out: every tiny move is told of.
  const Xml& note = Find(root, "simplified");
  ASSERT_EQ(note.children.size(), 2u);
  size_t merged = 0, lines = 0, covered = 0;
  ASSERT_EQ(
      std::sscanf(note.children[0].text.c_str(),
                  "simplified: %zu moves within one pixel drawn as %zu lines", &merged, &lines),
      2)
      << note.children[0].text;
  ASSERT_EQ(std::sscanf(note.children[1].text.c_str(),
                        "%zu moves over pixels drawn already in their kind left out", &covered),
            1)
      << note.children[1].text;
  EXPECT_EQ(merged + covered, 40000u);
  EXPECT_GT(lines, 700u);  // the first pass, about a line a pixel
  EXPECT_LT(lines, 1000u);
}

// A contour cut again and again, in a toolpath of many moves, is drawn once: the moves over
// pixels drawn already in their kind are left out, and the picture says how many. With fewer
// moves every one is drawn.
TEST(BackplotSvg, AContourCutAgainIsDrawnOnceInAToolpathOfManyMoves) {
  struct Case {
    int passes;
    size_t drawn;
    const char* note;  // null: none
  };
  const Case cases[] = {
      {4999, 19996, nullptr},
      {5001, 4, "simplified: 20000 moves over pixels drawn already in their kind left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passes);
    std::string nci = Line(0, 0, 0, 0, 100);
    for (int pass = 0; pass < c.passes; ++pass) {
      nci += Line(1, 100, 0, 0, 100) + Line(1, 100, 100, 0, 100) + Line(1, 0, 100, 0, 100) +
             Line(1, 0, 0, 0, 100);
    }
    const Xml root = Picture(nci + kEnd);
    EXPECT_EQ(Find(root, "main").children.size(), c.drawn);
    if (c.note == nullptr) {
      EXPECT_EQ(root.ById("simplified"), nullptr);
    } else {
      ASSERT_EQ(Find(root, "simplified").children.size(), 1u);
      EXPECT_EQ(Find(root, "simplified").children[0].text, c.note);
    }
  }
}

// Threads at three points: two of them within a pixel, the third 14 pixels away, in one cell of
// the start hole numbers. With many markers, markers of one kind that would cover each other are
// drawn once and one number stands for the threads around it; with few, every marker is drawn.
TEST(BackplotSvg, ADensePictureDrawsEachMarkerOnceWhereTheyCoverEachOther) {
  struct Case {
    int threads;
    size_t drawnThreads;
    std::vector<std::string> labels;
    std::vector<std::string> note;
  };
  const Case cases[] = {
      {900, 900, {}, {}},
      {1200,
       2,
       {"1, ..."},
       {"simplified: 1198 markers on top of one of their kind left out",
        "400 start hole numbers left out for room"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    std::string nci = Line(0, 0, 0, 0, 100) + Line(1, 100, 100, 0, 100);
    const double points[3][2] = {{51, 51}, {51.1, 51}, {53, 51}};
    for (int i = 0; i < c.threads; ++i) {
      nci += Flagged(1, points[i % 3][0], points[i % 3][1], 10000);
    }
    const Xml root = Picture(nci + kEnd);
    size_t threads = 0;
    for (const Xml& m : Find(root, "markers").children) threads += m.Attr("class") == "thread";
    EXPECT_EQ(threads, c.drawnThreads);
    std::vector<std::string> labels;
    for (const Xml& t : Find(root, "startholes").children) labels.push_back(t.text);
    if (c.note.empty()) {
      // Every number, the two threads within a pixel sharing their label.
      ASSERT_EQ(labels.size(), 2u);
      EXPECT_TRUE(labels[0].starts_with("1, 2, 4, 5, 7, 8")) << labels[0];
      EXPECT_TRUE(labels[1].starts_with("3, 6, 9")) << labels[1];
      EXPECT_EQ(root.ById("simplified"), nullptr);
      continue;
    }
    EXPECT_EQ(labels, c.labels);
    std::vector<std::string> note;
    for (const Xml& t : Find(root, "simplified").children) note.push_back(t.text);
    EXPECT_EQ(note, c.note);
  }
  // Threads at the ends of the range of numbers, whose extents are wider than a number holds: a
  // picture of no size, still a picture.
  std::string far = Flagged(0, -1e308, -1e308, 0);
  for (int i = 0; i < 1100; ++i) far += Flagged(1, i % 2 ? 1e308 : 9e307, 1e308, 10000);
  EXPECT_EQ(Find(Picture(far + kEnd), "startholes").children.size(), 1u);
}

// A comment or a tool change far too many to show on one move are counted, not kept.
TEST(Toolpath, WhatWaitsForTheNextMoveIsBounded) {
  std::string nci = Line(0, 0, 0, 0, 100);
  for (int i = 0; i < 20; ++i) nci += Comment("(NOTE " + std::to_string(i) + ")");
  nci += Line(1, 10, 0, 0, 100);
  for (int i = 0; i < 70; ++i) nci += ToolChange(1000, 0, 0, 0);
  nci += Comment("(" + std::string(5000, 'w') + ")") + Line(1, 20, 0, 0, 100) + kEnd;
  const Toolpath path = PathOf(nci);
  ASSERT_EQ(path.segments.size(), 2u);
  EXPECT_EQ(path.segments[0].comments.size(), kKeptComments);
  EXPECT_EQ(path.segments[0].comments.back(), "(NOTE 15)");
  EXPECT_EQ(path.segments[0].moreComments, 4u);
  EXPECT_EQ(path.segments[1].comments.at(0).size(), kLongestKeptComment);
  EXPECT_EQ(path.comments, 21u);
  EXPECT_EQ(path.toolChanges, 70u);
  size_t drawn = 0;
  for (const PathMarker& m : path.markers) drawn += m.kind == MarkerKind::kToolChange;
  EXPECT_EQ(drawn, kKeptToolChanges);
  const Xml root = Picture(nci);
  const std::string title = TitleOf(Find(root, "main").children[0]);
  EXPECT_NE(title.find("(NOTE 15)\n(4 more comments)\nline 43"), std::string::npos) << title;
}

// ---- Files ----

TEST(BackplotFile, APictureIsWrittenWholeOrNotAtAll) {
  const std::string dir = test::TempDir();
  const std::string svg = test::WriteFile(dir, "part.svg", "the picture before");
  const std::string bad = test::WriteFile(dir, "bad.nci", kEnd + "1\r\n0 1. 2.\r\n");
  std::string error;
  EXPECT_FALSE(PlotNciFile(bad, svg, error));
  EXPECT_EQ(error, bad + ":4: record 1 has 3 fields where its layout has 9");
  EXPECT_EQ(test::ReadFile(svg), "the picture before");
  EXPECT_FALSE(PlotNciFile(dir + "/absent.nci", svg, error));
  EXPECT_NE(error.find("absent.nci: cannot read it"), std::string::npos) << error;
  // A picture that cannot take the place of what is there (a folder) leaves no trace.
  const std::string good = test::WriteFile(dir, "good.nci", kSquare);
  ASSERT_EQ(mkdir((dir + "/folder.svg").c_str(), 0700), 0);
  EXPECT_FALSE(PlotNciFile(good, dir + "/folder.svg", error));
  EXPECT_NE(error.find("folder.svg: cannot write it"), std::string::npos) << error;
  const std::vector<std::string> files = {"bad.nci", "folder.svg", "good.nci", "part.svg"};
  EXPECT_EQ(test::FileNames(dir), files);

  ASSERT_TRUE(PlotNciFile(good, svg, error)) << error;
  EXPECT_EQ(test::ReadFile(svg), BackplotSvg(PathOf(kSquare), "good.nci"));
  EXPECT_EQ(test::FileNames(dir), files);
}

// A file drawn as it is read, twice through, its groups kept aside in temporary files once they
// grow large, is the picture of the toolpath held whole; the summary read record by record is the
// summary of the whole toolpath.
TEST(BackplotFile, AFileReadAsItGoesDrawsThePictureOfTheWholeToolpath) {
  std::string nci = Comment("(BIG)") + ToolChange(1001, 0, 0, 0);
  for (int i = 0; i < 6000; ++i) {
    nci += Flagged(i % 2, (i * 37) % 100, (i * 53) % 100, i % 7 == 0 ? 10000 : 0);
    if (i % 2 == 0) nci += Arc(3, (i * 37) % 100, (i * 53) % 100 + 2, (i * 37) % 100, 0, 100);
  }
  const std::string dir = test::TempDir();
  for (const std::string& text : {nci + kEnd, nci}) {
    const Toolpath path = PathOf(text);
    const std::string file = test::WriteFile(dir, "big.nci", text);
    std::string error, warning;
    ASSERT_TRUE(PlotNciFile(file, dir + "/big.svg", error, &warning)) << error;
    const std::string svg = test::ReadFile(dir + "/big.svg");
    EXPECT_GT(svg.size(), Spool::kSpoolInMemory);
    EXPECT_EQ(svg, BackplotSvg(path, "big.nci"));
    std::string summary;
    ASSERT_TRUE(SummarizeNciFile(file, summary, error)) << error;
    EXPECT_EQ(summary, RunSummary(path, file));
    EXPECT_EQ(warning.empty(), text.ends_with(kEnd));
    EXPECT_EQ(test::FileNames(dir), (std::vector<std::string>{"big.nci", "big.svg"}));
  }
}

}  // namespace
}  // namespace wirerev
