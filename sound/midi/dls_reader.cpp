// Reading a DLS collection: the file image, its RIFF chunk tree, and the
// index of instruments, regions, articulations and waves.  Depends on qel12's
// byte streams; refusals leave their text in the sound library's per-thread
// error.  Every length, count and offset read from the file is checked
// against the chunk that holds it; chunk nesting is bounded; odd-sized chunks
// are followed by their pad byte, as RIFF lays them out.
#include <cstring>
#include <new>

#include "sound/core/decoder.h"
#include "sound/midi/dls_reader.h"

namespace {

// Packs four characters with the first in the lowest byte, so the result compares directly with
// what le32 reads from the file: "RIFF" gives 0x46464952. The array of five is four characters and
// the terminator, so a literal of another length does not compile.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRIFF = fourcc("RIFF"), kLIST = fourcc("LIST");
// The top chunk's children are parsed at depth 1. A list met at depth 16 still gets its node and
// type, but its contents are not parsed, which bounds the recursion whatever the file nests.
constexpr int kMaxDepth = 16;

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter. The
// casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool is_list(uint32_t magic)
{
    return magic == kRIFF || magic == kLIST;
}

// The identifier a child is known by: its list type for lists.
uint32_t kind(const riff_chunk *c)
{
    return is_list(c->magic) ? c->subtype : c->magic;
}

// Builds the nodes for the n bytes at data and hangs them under parent in file order, recursing
// into lists. Nodes hold pointers into the file image and copy nothing.
void parse_children(dls_collection *d, riff_chunk *parent, const uint8_t *data, uint32_t n, int depth)
{
    // Points at the link to fill next: first the parent's child, then each new node's next.
    // Appending this way needs no special case for the first child.
    riff_chunk **tail = &parent->child;
    uint64_t pos = 0;
    // A node needs its 8 header bytes and at least one byte after them. pos is 64-bit, so adding a
    // chunk length near the 32-bit limit cannot wrap it back into range.
    while (pos + 8 < n) {
        auto node = std::unique_ptr<riff_chunk>(new (std::nothrow) riff_chunk);
        if (!node)
            return;
        riff_chunk *c = node.get();
        // d->nodes owns the node while the tree links are plain pointers. Growing the vector moves
        // only the owners, so those links stay valid.
        d->nodes.push_back(std::move(node));
        *tail = c;
        tail = &c->next;
        const uint8_t *p = data + pos;
        c->magic = le32(p);
        c->length = le32(p + 4);
        const uint64_t room = n - pos - 8;
        // A chunk claiming more than its parent holds is cut to what is left: with n = 20 and pos
        // = 0, a length of 100 becomes 12. Later readers can therefore rely on c->length.
        if (c->length > room)
            c->length = static_cast<uint32_t>(room);
        c->data = p + 8;
        if (is_list(c->magic) && c->length >= 4) {
            c->subtype = le32(c->data);
            c->data += 4;
            c->length -= 4;
            if (depth < kMaxDepth)
                parse_children(d, c, c->data, c->length, depth + 1);
            // Makes up for the 4 type bytes just taken off the length. A list of length 14 now
            // holds 10, and the step is 4 + 8 + 10 = 22, the same as header plus original length.
            pos += 4;
        }
        pos += 8 + uint64_t(c->length) + (c->length & 1);
    }
}

// Bytes left in the stream from its position, or -1 when it cannot tell.
int64_t remaining(QEL_RWops *src)
{
    const int here = src->seek(src, 0, QEL_RW_SEEK_CUR);
    if (here < 0)
        return -1;
    const int end = src->seek(src, 0, QEL_RW_SEEK_END);
    // The position must be put back, since load_tree reads the body from here next.
    src->seek(src, here, QEL_RW_SEEK_SET);
    return end < here ? -1 : end - here;
}

// Reads the 8-byte header and then the whole body into d->image in one go. The chunk data pointers
// refer into that buffer, so it must not be resized once the tree exists.
bool load_tree(dls_collection *d, QEL_RWops *src)
{
    const uint32_t magic = QEL_ReadLE32(src);
    const uint32_t length = QEL_ReadLE32(src);
    if (magic != kRIFF) {
        Vantu_SetThreadError("Not a RIFF file");
        return false;
    }
    const int64_t left = remaining(src);
    // Checked before the buffer is sized, so a false length does not cause a huge allocation. The
    // INT32_MAX limit is there because the read below takes its size as an int. When remaining
    // gives -1, a short stream is left for the read to detect.
    if (length > INT32_MAX || (left >= 0 && length > left)) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    try {
        d->image.resize(length);
        d->nodes.push_back(std::make_unique<riff_chunk>());
    } catch (const std::bad_alloc &) {
        Vantu_SetThreadError("Out of memory");
        return false;
    }
    // Asks for one object of length bytes, so anything but 1 means the body did not arrive whole.
    if (length > 0 && src->read(src, d->image.data(), static_cast<int>(length), 1) != 1) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    riff_chunk *top = d->nodes.back().get();
    d->chunk = top;
    top->magic = magic;
    top->length = length;
    top->data = d->image.data();
    if (length >= 4) {
        top->subtype = le32(top->data);
        top->data += 4;
        top->length -= 4;
        parse_children(d, top, top->data, top->length, 1);
    }
    return true;
}

// Stops at the first NUL or at the chunk's end, whichever comes first, so the text need not be
// terminated: the five bytes "abc" plus two NULs give "abc".
std::string text_of(const riff_chunk *c)
{
    const auto *s = reinterpret_cast<const char *>(c->data);
    return std::string(s, strnlen(s, c->length));
}

// A null target means the caller does not want that text; read_instrument asks for the name alone.
// If a chunk is repeated, the last one stands.
void read_info(const riff_chunk *list, std::string *name, std::string *artist, std::string *copyright,
               std::string *comments)
{
    for (const riff_chunk *c = list->child; c; c = c->next) {
        if (c->magic == fourcc("INAM") && name)
            *name = text_of(c);
        else if (c->magic == fourcc("IART") && artist)
            *artist = text_of(c);
        else if (c->magic == fourcc("ICOP") && copyright)
            *copyright = text_of(c);
        else if (c->magic == fourcc("ICMT") && comments)
            *comments = text_of(c);
    }
}

// A chunk under 20 bytes leaves h untouched, present included. That flag matters later:
// convert_region takes the region's header when it is present and the wave's otherwise.
void read_wsmp(const riff_chunk *c, dls_sample_header &h)
{
    if (c->length < 20)
        return;
    const uint8_t *p = c->data;
    const uint32_t size = le32(p);
    h.unity_note = le16(p + 4);
    h.fine_tune = static_cast<int16_t>(le16(p + 6));
    h.attenuation = static_cast<int32_t>(le32(p + 8));
    h.options = le32(p + 12);
    h.loops = le32(p + 16);
    h.present = true;
    // The first loop follows the header at its declared size, when it fits.
    if (h.loops > 0 && size >= 20 && uint64_t(size) + 16 <= c->length) {
        // With size 20 the chunk must have 36 bytes; type, start and length are then read at
        // offsets 24, 28 and 32.
        const uint8_t *l = p + size;
        h.loop_type = le32(l + 4);
        h.loop_start = le32(l + 8);
        h.loop_length = le32(l + 12);
    } else {
        // Clears the count when the loop record does not fit, so convert_region, which tests loops
        // > 0, does not use loop fields that were never read.
        h.loops = 0;
    }
}

// The connections of the first "art1" or "art2" inside a "lart" or "lar2".
void read_articulation(const riff_chunk *list, std::vector<dls_connection> &art)
{
    for (const riff_chunk *c = list->child; c; c = c->next) {
        if (c->magic != fourcc("art1") && c->magic != fourcc("art2"))
            continue;
        if (c->length < 8)
            return;
        const uint32_t size = le32(c->data);
        const uint32_t count = le32(c->data + 4);
        // Keeps the subtraction below from wrapping and the first connection inside the chunk.
        if (size < 8 || size > c->length)
            return;
        // Connections are 12 bytes each. With length 44, size 8 and a count of 5, 36 / 12 = 3 fit,
        // so 3 are read.
        const uint64_t fits = (c->length - size) / 12;
        const uint64_t n = count < fits ? count : fits;
        art.clear();
        art.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t *p = c->data + size + 12 * i;
            art.push_back({le16(p), le16(p + 2), le16(p + 4), le16(p + 6), static_cast<int32_t>(le32(p + 8))});
        }
        return;
    }
}

bool is_art_list(const riff_chunk *c)
{
    return is_list(c->magic) && (c->subtype == fourcc("lart") || c->subtype == fourcc("lar2"));
}

// Children may come in any order, and one that is too short is ignored. table_index is stored as
// read; convert_region checks it against the waves.
void read_region(const riff_chunk *list, dls_region &r)
{
    for (const riff_chunk *c = list->child; c; c = c->next) {
        if (is_art_list(c)) {
            read_articulation(c, r.art);
        } else if (c->magic == fourcc("rgnh") && c->length >= 12) {
            const uint8_t *p = c->data;
            r.key_low = le16(p);
            r.key_high = le16(p + 2);
            r.vel_low = le16(p + 4);
            r.vel_high = le16(p + 6);
            r.options = le16(p + 8);
            r.key_group = le16(p + 10);
        } else if (c->magic == fourcc("wlnk") && c->length >= 12) {
            const uint8_t *p = c->data;
            r.link_options = le16(p);
            r.phase_group = le16(p + 2);
            r.channel = le32(p + 4);
            r.table_index = le32(p + 8);
        } else if (c->magic == fourcc("wsmp")) {
            read_wsmp(c, r.wsmp);
        }
    }
}

// The region list is capped by ins.regions as it stands when "lrgn" is reached, so "insh" has to
// come before it to count. Articulation found here takes precedence over the regions' own in
// convert_region, unless it is empty.
void read_instrument(const riff_chunk *list, dls_instrument &ins)
{
    for (const riff_chunk *c = list->child; c; c = c->next) {
        if (is_art_list(c)) {
            read_articulation(c, ins.art);
        } else if (is_list(c->magic) && c->subtype == fourcc("INFO")) {
            read_info(c, &ins.name, nullptr, nullptr, nullptr);
        } else if (c->magic == fourcc("insh") && c->length >= 12) {
            ins.regions = le32(c->data);
            ins.bank = le32(c->data + 4);
            ins.program = le32(c->data + 8);
        } else if (is_list(c->magic) && c->subtype == fourcc("lrgn")) {
            // Regions come from the lists actually present, up to the count.
            for (const riff_chunk *r = c->child; r && ins.region.size() < ins.regions; r = r->next)
                if (is_list(r->magic) && (r->subtype == fourcc("rgn ") || r->subtype == fourcc("rgn2"))) {
                    ins.region.emplace_back();
                    read_region(r, ins.region.back());
                }
        }
    }
}

// w.data points into the collection's image rather than at a copy, so it lives only as long as the
// collection. w.length is in bytes.
void read_wave(const riff_chunk *list, dls_wave &w)
{
    for (const riff_chunk *c = list->child; c; c = c->next) {
        if (c->magic == fourcc("wsmp")) {
            read_wsmp(c, w.wsmp);
        } else if (c->magic == fourcc("data")) {
            w.data = c->data;
            w.length = c->length;
        } else if (c->magic == fourcc("fmt ") && c->length >= 16) {
            w.format_tag = le16(c->data);
            w.channels = le16(c->data + 2);
            w.samples_per_sec = le32(c->data + 4);
            w.bits_per_sample = le16(c->data + 14);
        }
    }
}

// Makes one pass over the top chunk's children, so order matters: both counts start at 0, and a
// "wvpl" before "ptbl" or a "lins" before "colh" adds nothing.
void index_collection(dls_collection *d)
{
    uint32_t instrument_count = 0, wave_count = 0;
    // Counts are only promises: the lists present decide what gets filled.
    for (const riff_chunk *c = d->chunk->child; c; c = c->next) {
        const uint32_t k = kind(c);
        // kind gives a list's type but a plain chunk's own identifier, so is_list is tested as
        // well to keep a plain chunk named "INFO" from being walked as a list.
        if (k == fourcc("INFO") && is_list(c->magic)) {
            read_info(c, &d->name, &d->artist, &d->copyright, &d->comments);
        } else if (k == fourcc("colh") && c->length >= 4) {
            instrument_count = le32(c->data);
        } else if (k == fourcc("ptbl") && c->length >= 8) {
            const uint32_t size = le32(c->data);
            const uint32_t cues = le32(c->data + 4);
            if (size >= 8 && size <= c->length) {
                const uint64_t fits = (c->length - size) / 4;
                const uint64_t n = cues < fits ? cues : fits;
                d->cues.resize(n);
                for (uint64_t i = 0; i < n; ++i)
                    d->cues[i] = le32(c->data + size + 4 * i);
                // The entries that fit, not the declared number, cap the waves: 3 entries with 5
                // waves present keep the first 3.
                wave_count = static_cast<uint32_t>(n);
            }
        } else if (k == fourcc("wvpl") && is_list(c->magic)) {
            for (const riff_chunk *w = c->child; w && d->waves.size() < wave_count; w = w->next)
                if (is_list(w->magic) && w->subtype == fourcc("wave")) {
                    // Added before it is read, and kept even if its chunks are incomplete, so the
                    // waves after it keep the index regions refer to.
                    d->waves.emplace_back();
                    read_wave(w, d->waves.back());
                }
        } else if (k == fourcc("lins") && is_list(c->magic)) {
            for (const riff_chunk *i = c->child; i && d->instruments.size() < instrument_count; i = i->next)
                if (is_list(i->magic) && i->subtype == fourcc("ins ")) {
                    d->instruments.emplace_back();
                    read_instrument(i, d->instruments.back());
                }
        }
    }
}

}  // namespace

// Returns a collection the caller releases with dls_free, or null with the error text set. Reading
// starts at the stream's current position, and the stream is not closed here. A RIFF file with no
// instruments still loads, as an empty collection.
dls_collection *dls_load(QEL_RWops *src)
{
    if (!src) {
        Vantu_SetThreadError("I/O error");
        return nullptr;
    }
    auto *d = new (std::nothrow) dls_collection;
    if (!d) {
        Vantu_SetThreadError("Out of memory");
        return nullptr;
    }
    // Catches allocation failures from growing the node list and from indexing, which load_tree
    // does not handle itself, so no exception leaves this function and the partly built collection
    // is freed.
    try {
        if (!load_tree(d, src)) {
            delete d;
            return nullptr;
        }
        index_collection(d);
    } catch (const std::bad_alloc &) {
        Vantu_SetThreadError("Out of memory");
        delete d;
        return nullptr;
    }
    return d;
}

// Null is allowed. The chunk tree and the waves' data pointers die with the collection, while
// samples made by convert_region hold their own copy of the wave.
void dls_free(dls_collection *data)
{
    delete data;
}
