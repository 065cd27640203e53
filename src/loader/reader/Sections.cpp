#include "reader/Sections.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace dvl {
namespace {

constexpr std::int32_t kDataVersionMarker = 0xABCD;
constexpr std::int32_t kFirstDataVersion = 2000010102;

}  // namespace

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::Reserve(std::size_t n) {
  if (n <= capacity_) return;
  void* grown = std::realloc(data_, n);
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = n;
}

std::uint8_t* ByteBuffer::Extend(std::size_t n) {
  if (n > capacity_ - size_) {
    if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    Reserve(std::max(size_ + n, capacity_ * 2));
  }
  std::uint8_t* p = data_ + size_;
  size_ += n;
  return p;
}

std::uint64_t ReadContext::BudgetFor(std::uint64_t fileSize) {
  constexpr std::uint64_t kBase = 16u << 20;
  constexpr std::uint64_t kRatio = 1032;
  if (fileSize > (UINT64_MAX - kBase) / kRatio) return UINT64_MAX;
  return kBase + fileSize * kRatio;
}

std::int32_t ReadPackedCount(ByteReader& in) {
  std::uint32_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = in.U8();
    if (shift < 32) value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
    if (shift >= 63) throw Malformed("packed count longer than ten bytes");
  }
  return static_cast<std::int32_t>(value - 1u);
}

const ByteReader* KeyedRecord::Find(std::int32_t key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : &it->second;
}

KeyedRecord ReadKeyedRecord(ByteReader& in) {
  // Fields are noted by their place in the body and taken once the record is read: reading on may inflate more of
  // a compressed body and move the bytes read so far.
  struct Place {
    std::size_t offset, length;
  };
  std::map<std::int32_t, Place> places;
  for (;;) {
    const std::int32_t key = ReadPackedCount(in);
    if (key == 0) break;
    const std::int32_t length = ReadPackedCount(in);
    if (length < 0) {
      places.clear();
      break;
    }
    const auto n = static_cast<std::size_t>(length);
    in.Take(n);
    places[key] = {in.Offset() - n, n};
  }
  KeyedRecord record;
  for (const auto& [key, place] : places) record.fields_[key] = in.At(place.offset, place.length);
  return record;
}

void SetContent(Body& body, const std::uint8_t* data, std::size_t size, std::int32_t enclosingVersion) {
  body.content = ByteReader(data, size);
  body.dataVersion = enclosingVersion;
  if (size > 7) {
    std::int32_t marker, version;
    std::memcpy(&marker, data, 4);
    std::memcpy(&version, data + 4, 4);
    if (marker == kDataVersionMarker && version >= kFirstDataVersion) {
      body.dataVersion = version;
      body.content = ByteReader(data + 8, size - 8);
    }
  }
}

// A zlib stream (RFC 1950) over compressed input pulled as it is needed: inflated into kept bytes as far as a
// body's parse asks for them, or into a scratch block and dropped. Every byte that comes out counts against the
// body's cap and the file's budget; a stream that ends early or is damaged gives what came out before.
class BodyStream final : public ByteRefill {
 public:
  /// Up to n compressed bytes into dst; fewer only at the end of the input.
  using Input = std::function<std::size_t(std::uint8_t* dst, std::size_t n)>;

  BodyStream(Input input, std::size_t inputSize, ReadContext& context)
      : input_(std::move(input)),
        in_(std::max<std::size_t>(1, std::min(inputSize, kSkipPiece))),
        context_(context) {
    if (inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
  }
  ~BodyStream() { inflateEnd(&zs_); }
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  ByteBuffer& kept() { return kept_; }
  /// Where the content starts in the kept bytes (after a data version header).
  std::size_t contentStart = 0;

  /// Inflates into the kept bytes until there are at least n of them or the stream has ended.
  void Keep(std::uint64_t n) {
    while (kept_.size() < n && !ended_) {
      // Blocks grow with the body up to 10 MiB, so that a small body does not clear 10 MiB of memory.
      const std::size_t block = std::min(kInflateBlock, std::max<std::size_t>(kept_.size(), 64u << 10));
      std::uint8_t* at = kept_.Extend(block);
      const std::size_t produced = Step(at, block);
      kept_.Truncate(kept_.size() - (block - produced));
    }
  }

  void Refill(ByteReader& reader, std::uint64_t n) override {
    const std::uint64_t offset = contentStart + reader.Offset();
    Keep(n > UINT64_MAX - offset ? UINT64_MAX : offset + n);
    reader.Rebase(kept_.data() + contentStart, kept_.size() - contentStart);
  }

  std::size_t Bypass(ByteReader& reader, std::uint8_t* dst, std::size_t n) override {
    std::size_t got = 0;
    while (got < n && !ended_) got += Step(dst + got, n - got);
    reader.Rebase(kept_.data() + contentStart, kept_.size() - contentStart);
    return got;
  }

  /// Consumes the rest of the compressed input without inflating it: what the parse did not ask for is never
  /// looked at, so a body that would inflate to gibibytes past its records costs only the reading of its bytes.
  void Drop() {
    while (!inputEnded_ && input_(in_.data(), in_.size()) > 0) {
    }
    inputEnded_ = true;
    ended_ = true;
  }

 private:

  /// One inflate call into out; the bytes it produced.
  std::size_t Step(std::uint8_t* out, std::size_t room) {
    if (zs_.avail_in == 0 && !inputEnded_) {
      const std::size_t got = input_(in_.data(), in_.size());
      if (got == 0) inputEnded_ = true;
      zs_.next_in = in_.data();
      zs_.avail_in = static_cast<uInt>(got);
    }
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
    const uInt availIn = zs_.avail_in, availOut = zs_.avail_out;
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    const std::size_t produced = availOut - zs_.avail_out;
    if (produced > context_.inflateBudget) throw Malformed("compressed data expands beyond any model the file can hold");
    context_.inflateBudget -= produced;
    total_ += produced;
    if (total_ > context_.keptBodyCap) {
      throw Malformed("a section body inflates beyond the largest model the loader reads");
    }
    const bool progress = produced > 0 || zs_.avail_in != availIn;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      ended_ = true;  // the stream's end, or damage: what came out before it stays
    } else if (!progress && (inputEnded_ || zs_.avail_in > 0)) {
      ended_ = true;  // cut short, or stuck on input it cannot use
    }
    return produced;
  }

  Input input_;
  std::vector<std::uint8_t> in_;
  ReadContext& context_;
  z_stream zs_{};
  ByteBuffer kept_;
  std::uint64_t total_ = 0;
  bool ended_ = false;
  bool inputEnded_ = false;
};

namespace {

/// The next `size` bytes of the file, pulled in pieces; fewer when the file ends first.
BodyStream::Input FileInput(FileSource& in, std::uint32_t size) {
  return [&in, left = std::size_t{size}](std::uint8_t* dst, std::size_t n) mutable {
    const std::size_t want = std::min(n, left);
    const std::size_t got = want == 0 ? 0 : in.ReadSome(dst, want);
    left = got < want ? 0 : left - got;
    return got;
  };
}

/// The next `size` bytes of a parent body, pulled in pieces; fewer when the parent ends first. A compressed parent
/// inflates them straight into the pieces: the parent does not keep its nested bodies' bytes.
BodyStream::Input ParentInput(ByteReader& parent, std::uint32_t size) {
  return [&parent, left = std::size_t{size}](std::uint8_t* dst, std::size_t n) mutable {
    const std::size_t want = std::min(n, left);
    const std::size_t got = parent.TakeInto(dst, want);
    left = got < want ? 0 : left - got;
    return got;
  };
}

Body StreamedBody(BodyStream::Input input, std::size_t inputSize, ReadContext& context,
                  std::int32_t enclosingVersion) {
  Body body;
  body.stream = std::make_unique<BodyStream>(std::move(input), inputSize, context);
  BodyStream& stream = *body.stream;
  stream.Keep(8);  // enough to see a data version header
  SetContent(body, stream.kept().data(), stream.kept().size(), enclosingVersion);
  stream.contentStart = stream.kept().size() - body.content.Remaining();
  body.content.SetRefill(body.stream.get());
  return body;
}

}  // namespace

Body::Body() = default;
Body::~Body() = default;
Body::Body(Body&&) noexcept = default;
Body& Body::operator=(Body&&) noexcept = default;

void Body::Finish() {
  if (stream) stream->Drop();
}

Body ReadBodyFromFile(FileSource& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion) {
  if (*context.compressed) return StreamedBody(FileInput(in, size), size, context, enclosingVersion);
  // Memory for what the file still holds at most, filled in chunks of 12 MiB at most.
  Body body;
  ByteBuffer& raw = body.storage;
  raw.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, in.Remaining())));
  std::size_t left = size;
  while (left > 0) {
    const std::size_t chunk = std::min(left, kReadChunk);
    std::uint8_t* at = raw.Extend(chunk);
    const std::size_t got = in.ReadSome(at, chunk);
    raw.Truncate(raw.size() - (chunk - got));
    left -= got;
    if (got < chunk) break;
  }
  SetContent(body, raw.data(), raw.size(), enclosingVersion);
  return body;
}

Body ReadBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion) {
  if (*context.compressed) return StreamedBody(ParentInput(in, size), size, context, enclosingVersion);
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, in.Available(size)));
  Body body;  // a view into the parent: nothing to copy
  SetContent(body, in.Take(n), n, enclosingVersion);
  return body;
}

ByteBuffer Inflate(const std::uint8_t* data, std::size_t size, std::uint64_t& budget, std::uint64_t cap) {
  bool compressed = true;
  ReadContext context;
  context.compressed = &compressed;
  context.inflateBudget = budget;
  context.keptBodyCap = cap;
  BodyStream stream(
      [data, size, left = size](std::uint8_t* dst, std::size_t n) mutable {
        const std::size_t got = std::min(n, left);
        std::memcpy(dst, data + (size - left), got);
        left -= got;
        return got;
      },
      size, context);
  stream.Keep(UINT64_MAX);
  budget = context.inflateBudget;
  return std::move(stream.kept());
}

void SkipBodyFromFile(FileSource& in, std::uint32_t size, ReadContext&) {
  // Read in pieces and dropped, compressed or not (a dropped body is never inflated): memory stays the same
  // whatever the body holds.
  std::vector<std::uint8_t> piece(std::min<std::size_t>(size, kSkipPiece));
  std::size_t left = size;
  while (left > 0) {
    const std::size_t got = in.ReadSome(piece.data(), std::min(left, piece.size()));
    left -= got;
    if (got == 0) break;  // the file ends inside the body
  }
}

void SkipBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context) {
  if (*context.compressed) {
    // The parent's bytes pass through a scratch piece: a compressed parent inflates them but does not keep them.
    BodyStream::Input input = ParentInput(in, size);
    std::vector<std::uint8_t> piece(std::min<std::size_t>(size, kSkipPiece));
    while (!piece.empty() && input(piece.data(), piece.size()) > 0) {
    }
    return;
  }
  in.Take(static_cast<std::size_t>(std::min<std::uint64_t>(size, in.Available(size))));
}

}  // namespace dvl
