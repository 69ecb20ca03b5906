// PNG through libpng and JPEG through libjpeg-turbo, both into memory.
#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

#include "tools/forge/writers/image.h"

namespace velk::forge {

std::vector<std::uint8_t> encodePng(const Image& image) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this setjmp, so a failure in any later libpng call
    // returns here and aborts the process; the function has no error result.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "forge: PNG encoding failed\n");
        std::abort();
    }
    // libpng hands each piece of encoded output to this callback, which appends it to `out`,
    // passed in as the io pointer; no flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
    // 8 bits per channel, RGBA and no interlace match Image's layout, so each row goes straight
    // from at(0, y).
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.at(0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, JpegChannels channels, int quality) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates `buffer` itself and sets `buffer` and `size` once compression
    // finishes; the bytes are copied out and the buffer freed below.
    jpeg_mem_dest(&compress, &buffer, &size);
    const bool grey = channels == JpegChannels::AlphaAsGrey;
    compress.image_width = image.width;
    compress.image_height = image.height;
    // Components and colour space must be set before jpeg_set_defaults, which picks its defaults
    // from in_color_space.
    compress.input_components = grey ? 1 : 3;
    compress.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    jpeg_start_compress(&compress, TRUE);
    std::vector<std::uint8_t> row(std::size_t{image.width} * compress.input_components);
    while (compress.next_scanline < compress.image_height) {
        const std::uint8_t* source = image.at(0, compress.next_scanline);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (grey) {
                // Grey mode keeps only byte 3 of each pixel, so alpha 128 becomes grey 128.
                row[x] = source[x * 4 + 3];
            } else {
                row[x * 3] = source[x * 4];
                row[x * 3 + 1] = source[x * 4 + 1];
                row[x * 3 + 2] = source[x * 4 + 2];
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // Copy before destroying the compressor and freeing the library's buffer.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return out;
}

}  // namespace velk::forge
