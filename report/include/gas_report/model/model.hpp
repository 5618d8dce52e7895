#pragma once
// The survey certificate as a format-neutral document: a title and blocks in reading order.
//
// Every value in a document is final text: the builder formats numbers, dates and times,
// and the consumers (the preview answer, the PDF writer, the DOCX writer) only lay the
// blocks out. A document owns everything in it; the bytes of a picture are shared by every
// place it appears, so a photo on several cards is held, and embedded, once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace gas_report {

// Raw file bytes (JPEG data here); kept in a string as the core's file reads give them.
using Bytes = std::string;
// Bytes that several pictures of a document hold together.
using SharedBytes = std::shared_ptr<const Bytes>;
inline SharedBytes share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

enum class Align { Left, Center, Right, Justify };

// "left", "center", "right", "justify".
std::string_view align_name(Align align);

// A JPEG picture with its pixel size from the frame header. The bytes are the complete
// file, unchanged; they are embedded as they are and never written to the preview JSON.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string source;  // "map" for the survey map, otherwise the photo's file name
    SharedBytes jpeg;    // never null in a built document

    std::string_view bytes() const { return jpeg ? std::string_view(*jpeg) : std::string_view(); }
    // Equal pictures have equal sizes, sources and bytes, whoever holds the bytes.
    bool operator==(const Image& other) const {
        return width == other.width && height == other.height && source == other.source && bytes() == other.bytes();
    }
};

// A picture with the caption printed beneath it.
using CaptionedImage = std::pair<Image, std::string>;
// A label/value row of a fields block, or a role/name row of the signatures.
using TextPair = std::pair<std::string, std::string>;

namespace blocks {

struct Approval {
    std::vector<std::string> lines;
    bool operator==(const Approval&) const = default;
};
struct Title {
    std::string text;
    std::optional<std::string> subtitle;
    bool operator==(const Title&) const = default;
};
struct PlaceDate {
    std::string place;  // may be empty
    std::string date;
    bool operator==(const PlaceDate&) const = default;
};
struct Heading {
    std::string text;  // with its section number
    bool operator==(const Heading&) const = default;
};
struct Paragraph {
    std::string text;
    Align align = Align::Justify;
    bool bold = false;
    bool operator==(const Paragraph&) const = default;
};
struct Note {
    std::string text;
    bool operator==(const Note&) const = default;
};
struct Fields {
    std::vector<TextPair> rows;
    bool operator==(const Fields&) const = default;
};
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<float> widths;  // each column's share of the text width
    bool operator==(const Table&) const = default;
};
struct Picture {
    Image image;
    std::string caption;
    float width_frac = 1.0f;  // share of the text width
    bool operator==(const Picture&) const = default;
};
struct PicturePair {
    CaptionedImage left;
    std::optional<CaptionedImage> right;
    bool operator==(const PicturePair&) const = default;
};
struct Signatures {
    std::vector<TextPair> rows;  // role, name (the name may be empty)
    bool operator==(const Signatures&) const = default;
};
struct PageBreak {
    bool operator==(const PageBreak&) const = default;
};

}  // namespace blocks

// The twelve kinds, in their fixed order.
using Block = std::variant<blocks::Approval, blocks::Title, blocks::PlaceDate, blocks::Heading, blocks::Paragraph,
                           blocks::Note, blocks::Fields, blocks::Table, blocks::Picture, blocks::PicturePair,
                           blocks::Signatures, blocks::PageBreak>;

// "approval", "title", "place_date", "heading", "paragraph", "note", "fields", "table",
// "picture", "picture_pair", "signatures", "page_break".
std::string_view kind_name(const Block& block);

struct Document {
    std::string title;  // the file's metadata title
    std::vector<Block> blocks;
    // The pictures the builder left out because their files, though read, hold no picture the
    // certificate can carry (not a JPEG, damaged, or of a size no photo has): "map" for the
    // map snapshot, otherwise the photo's file name; each once, in the order met. They are
    // left out as a missing photo is, and the page names them to the user.
    std::vector<std::string> left_out;

    // The preview answer: compact JSON, keys in field order ("title", "blocks", "left_out"),
    // "kind" first in every block, absent optionals as null, pairs as two-element arrays,
    // images as {"width", "height", "source"} without their bytes, fractions in their
    // shortest 32-bit form ("0.06"). Texts are written as `printable` gives them. Never
    // fails: text that is not UTF-8 is written with U+FFFD in its place.
    std::string body() const;

    bool operator==(const Document&) const = default;
};

}  // namespace gas_report
