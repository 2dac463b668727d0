/*
 * Puts a stream buffer over a C file handle that serves either the raw bytes or what zlib inflates
 * from them, a choice made once from the first chunk. open() builds the buffer and then an istream
 * on it, so it must succeed before stream() is called. Reads that run out of bytes reach
 * underflow(), which refills and inflates as needed; damage is only noted there and reads as the
 * end of the data. checkIntact() drains the rest and turns the note into a RunError.
 */
#include "io/input_file.h"

#include <zlib.h>

#include <filesystem>
#include <streambuf>
#include <system_error>
#include <vector>

#include "core/run_error.h"

namespace trirefine {

// Reads the file in chunks; in gzip mode inflates them, member after member
// (a file of several concatenated gzip members reads as their concatenation,
// as gzip -d does).
class InputFile::Buffer : public std::streambuf {
public:
    static constexpr std::size_t RAW_SIZE = 1 << 16;
    static constexpr std::size_t OUT_SIZE = 1 << 18;

    explicit Buffer(std::FILE* file) : file_(file), raw_(RAW_SIZE) {
        refill();
        // A file of fewer than two bytes counts as plain.
        gzip_ = rawLength_ >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f &&
                static_cast<unsigned char>(raw_[1]) == 0x8b;
        if (!gzip_) {
            setg(raw_.data(), raw_.data(), raw_.data() + rawLength_);
            return;
        }
        out_.resize(OUT_SIZE);
        // The chunk read for the test above is also zlib's first input, so no byte is lost.
        z_.next_in = reinterpret_cast<Bytef*>(raw_.data());
        z_.avail_in = static_cast<uInt>(rawLength_);
        // Adding 16 to the window bits makes zlib expect a gzip header and check the trailer. If
        // this fails, the noted damage keeps underflow() from calling inflate.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) fail("zlib could not start");
        else zlibOpen_ = true;
        setg(out_.data(), out_.data(), out_.data());
    }

    ~Buffer() override {
        if (zlibOpen_) inflateEnd(&z_);
        std::fclose(file_);
    }

    bool gzip() const { return gzip_; }
    const std::string& damage() const { return damage_; }

    // Reads everything that is left, so that a gzip stream is checked to its
    // end.
    void drain() {
        while (underflow() != traits_type::eof()) setg(eback(), egptr(), egptr());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!gzip_) {
            refill();
            setg(raw_.data(), raw_.data(), raw_.data() + rawLength_);
            return rawLength_ == 0 ? traits_type::eof() : traits_type::to_int_type(raw_[0]);
        }
        while (!finished_ && damage_.empty()) {
            if (z_.avail_in == 0 && !rawEnded_) {
                refill();
                z_.next_in = reinterpret_cast<Bytef*>(raw_.data());
                z_.avail_in = static_cast<uInt>(rawLength_);
            }
            if (memberEnded_) {
                // Another member, or the end of the file.
                if (z_.avail_in == 0) {
                    finished_ = true;
                    break;
                }
                if (*z_.next_in != 0x1f) {
                    fail("data after the end of the gzip stream");
                    break;
                }
                // Keeps the unread input, so the next member starts at the current byte.
                inflateReset(&z_);
                memberEnded_ = false;
            }
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = static_cast<uInt>(out_.size());
            const int status = inflate(&z_, Z_NO_FLUSH);
            const std::size_t produced = out_.size() - z_.avail_out;
            // Z_BUF_ERROR only means that no progress was possible; it counts as damage once the
            // input has ended inside a member.
            if (status == Z_STREAM_END) {
                memberEnded_ = true;
            } else if (status == Z_BUF_ERROR && z_.avail_in == 0 && rawEnded_) {
                fail(readError_ ? "read error" : "unexpected end of data");
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                fail(status == Z_MEM_ERROR ? "out of memory" : z_.msg != nullptr ? z_.msg : "invalid data");
            }
            // Output is handed over even when the same call ended the member or noted damage; a
            // call that produced nothing goes round again.
            if (produced > 0) {
                setg(out_.data(), out_.data(), out_.data() + produced);
                return traits_type::to_int_type(out_[0]);
            }
        }
        return traits_type::eof();
    }

private:
    void refill() {
        rawLength_ = rawEnded_ ? 0 : std::fread(raw_.data(), 1, raw_.size(), file_);
        // A file of exactly 65536 bytes fills the first chunk, so its end shows only at the next
        // read, which returns 0.
        if (rawLength_ < raw_.size()) {
            rawEnded_ = true;
            readError_ = std::ferror(file_) != 0;
        }
    }
    void fail(const char* what) {
        if (damage_.empty()) damage_ = what;
    }

    std::FILE* file_;
    std::vector<char> raw_;
    std::size_t rawLength_ = 0;
    bool rawEnded_ = false;
    bool readError_ = false;
    bool gzip_ = false;
    std::vector<char> out_;
    z_stream z_{};
    bool zlibOpen_ = false;
    bool memberEnded_ = false;
    bool finished_ = false;
    std::string damage_;
};

// Defined here because deleting the unique_ptr's Buffer needs the complete type.
InputFile::InputFile() = default;
InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path) {
    std::error_code ec;
    // On some platforms fopen succeeds on a directory, hence the test; the error code form does
    // not throw for a missing path.
    if (std::filesystem::is_directory(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    path_ = path;
    // The old stream points into the old buffer, so it goes first.
    stream_.reset();
    buffer_ = std::make_unique<Buffer>(file);
    stream_ = std::make_unique<std::istream>(buffer_.get());
    return true;
}

std::istream& InputFile::stream() { return *stream_; }

bool InputFile::compressed() const { return buffer_ != nullptr && buffer_->gzip(); }

void InputFile::checkIntact() {
    if (buffer_ == nullptr || !buffer_->gzip()) return;
    buffer_->drain();
    if (!buffer_->damage().empty())
        throw RunError("error: damaged gzip data in '" + path_ + "' (" + buffer_->damage() + ")");
}

}  // namespace trirefine
