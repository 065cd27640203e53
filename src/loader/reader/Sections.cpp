#include "reader/Sections.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace dvl {
namespace {

constexpr std::int32_t kDataVersionMarker = 0xABCD;
constexpr std::int32_t kFirstDataVersion = 2000010102;

Body MakeBody(ByteBuffer raw, ReadContext& context, std::int32_t enclosingVersion) {
  Body body;
  body.storage = *context.compressed ? Inflate(raw.data(), raw.size(), context.inflateBudget, context.keptBodyCap)
                                     : std::move(raw);
  SetContent(body, body.storage.data(), body.storage.size(), enclosingVersion);
  return body;
}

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
  KeyedRecord record;
  for (;;) {
    const std::int32_t key = ReadPackedCount(in);
    if (key == 0) break;
    const std::int32_t length = ReadPackedCount(in);
    if (length < 0) {
      record.fields_.clear();
      break;
    }
    record.fields_[key] = in.Sub(static_cast<std::size_t>(length));
  }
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

Body ReadBodyFromFile(FileSource& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion) {
  // Memory for what the file still holds at most, filled in chunks of 12 MiB at most.
  ByteBuffer raw;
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
  return MakeBody(std::move(raw), context, enclosingVersion);
}

Body ReadBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context, std::int32_t enclosingVersion) {
  const std::size_t n = std::min<std::size_t>(size, in.Remaining());
  const std::uint8_t* data = in.Take(n);
  if (*context.compressed) {
    Body body;
    body.storage = Inflate(data, n, context.inflateBudget, context.keptBodyCap);
    SetContent(body, body.storage.data(), body.storage.size(), enclosingVersion);
    return body;
  }
  Body body;  // a view into the parent: nothing to copy
  SetContent(body, data, n, enclosingVersion);
  return body;
}

namespace {

// One zlib stream (RFC 1950), inflated piece by piece into the blocks an Output gives:
//   std::size_t Block(std::uint64_t allowed)  room for the next output, at most `allowed` bytes (at least 1)
//   std::uint8_t* At()                        where that room starts
//   void Produced(std::size_t n, std::size_t block)  n of the block's bytes were written
class Stream {
 public:
  Stream() {
    if (inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
  }
  ~Stream() { inflateEnd(&zs_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  /// Inflates the next piece of input. Returns false once the stream has ended or is damaged: what came out before
  /// stays, input after that is ignored. Charges the output to the budget; throws Malformed when it runs out.
  template <class Output>
  bool Feed(const std::uint8_t* data, std::size_t size, std::uint64_t& budget, Output& output) {
    if (done_) return false;
    std::size_t fed = 0;
    zs_.avail_in = 0;
    for (;;) {
      if (zs_.avail_in == 0 && fed < size) {
        const std::size_t chunk = std::min(size - fed, kInflateBlock);
        zs_.next_in = const_cast<Bytef*>(data + fed);  // zlib's interface is not const-correct; it only reads
        zs_.avail_in = static_cast<uInt>(chunk);
        fed += chunk;
      }
      // One byte more than the budget allows, to tell a stream that ends exactly at the budget from one that goes
      // on.
      const std::uint64_t allowed = budget == UINT64_MAX ? budget : budget + 1;
      const std::size_t block = output.Block(allowed);
      zs_.next_out = output.At();
      zs_.avail_out = static_cast<uInt>(block);
      const uInt inBefore = zs_.avail_in;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      const std::size_t produced = block - zs_.avail_out;
      output.Produced(produced, block);
      if (produced > budget) throw Malformed("compressed data expands beyond any model the file can hold");
      budget -= produced;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {  // the stream's end, or damage: keep what came out before it
        done_ = true;
        return false;
      }
      const bool progress = produced > 0 || zs_.avail_in != inBefore;
      if (!progress && zs_.avail_in == 0 && fed >= size) return true;  // this piece is used up
      if (!progress) {
        done_ = true;
        return false;
      }
    }
  }

 private:
  z_stream zs_{};
  bool done_ = false;
};

// Output kept in a growing buffer, refused past the cap.
class KeepOutput {
 public:
  explicit KeepOutput(std::uint64_t cap) : cap_(cap) {}
  std::size_t Block(std::uint64_t allowed) {
    // Blocks grow with the output up to 10 MiB, so that a small body does not clear 10 MiB of memory; one byte
    // past the cap is enough to know that the body is too large.
    const std::size_t wanted = std::min(kInflateBlock, std::max<std::size_t>(out.size(), 64u << 10));
    const std::uint64_t capLeft = cap_ - std::min<std::uint64_t>(cap_, out.size()) + 1;
    block_ = static_cast<std::size_t>(std::min<std::uint64_t>({wanted, allowed, capLeft}));
    return block_;
  }
  std::uint8_t* At() { return out.Extend(block_); }
  void Produced(std::size_t n, std::size_t block) {
    out.Truncate(out.size() - (block - n));
    if (out.size() > cap_) throw Malformed("a section body inflates beyond the largest model the loader reads");
  }
  ByteBuffer out;

 private:
  std::uint64_t cap_;
  std::size_t block_ = 0;
};

// Output dropped as it comes, in one small block.
class DropOutput {
 public:
  std::size_t Block(std::uint64_t allowed) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch_, allowed));
  }
  std::uint8_t* At() { return scratch_; }
  void Produced(std::size_t, std::size_t) {}

 private:
  std::uint8_t scratch_[256 << 10];
};

}  // namespace

ByteBuffer Inflate(const std::uint8_t* data, std::size_t size, std::uint64_t& budget, std::uint64_t cap) {
  Stream stream;
  KeepOutput output(cap);
  stream.Feed(data, size, budget, output);  // a stream cut short gives what came out of it
  return std::move(output.out);
}

void SkipBodyFromFile(FileSource& in, std::uint32_t size, ReadContext& context) {
  // Read and, when compressed, inflated in pieces, all of it dropped: memory stays the same whatever the body holds.
  std::vector<std::uint8_t> piece(std::min<std::size_t>(size, kSkipPiece));
  std::unique_ptr<Stream> stream;
  std::unique_ptr<DropOutput> output;
  if (*context.compressed) {
    stream = std::make_unique<Stream>();
    output = std::make_unique<DropOutput>();
  }
  std::size_t left = size;
  while (left > 0) {
    const std::size_t got = in.ReadSome(piece.data(), std::min(left, piece.size()));
    if (stream) stream->Feed(piece.data(), got, context.inflateBudget, *output);
    left -= got;
    if (got == 0) break;  // the file ends inside the body
  }
}

void SkipBodyFromMemory(ByteReader& in, std::uint32_t size, ReadContext& context) {
  const std::size_t n = std::min<std::size_t>(size, in.Remaining());
  const std::uint8_t* data = in.Take(n);
  if (!*context.compressed) return;
  Stream stream;
  auto output = std::make_unique<DropOutput>();
  for (std::size_t at = 0; at < n;) {
    const std::size_t piece = std::min(n - at, kSkipPiece);
    if (!stream.Feed(data + at, piece, context.inflateBudget, *output)) break;
    at += piece;
  }
}

}  // namespace dvl
