// A complete UTF-8 character typed by the user, and what turns it into bytes
// for the shell. The UTF-8 assembly stage hands every character it completes
// to a character_encoder: the input trie for single-byte codesets
// (trie_encoder.h), or a converter for codesets whose characters take
// several bytes.
#pragma once

namespace ttyxlat {

struct typed_character {
    unsigned char bytes[4] = {};  // the UTF-8 sequence, valid and complete
    int length = 0;               // 1 to 4
};

// Most bytes an encoder may give for one character: room for a multi-byte
// character together with a shift sequence that a stateful codeset needs.
constexpr int max_encoded_character = 16;

// Most UTF-8 bytes of a typed base character with the combining marks after
// it that are converted as one text.
constexpr int max_cluster_bytes = 32;

// encode's result for a character held back to see whether the next one
// combines with it: nothing to send yet, and nothing refused.
constexpr int character_kept_back = -1;

class character_encoder {
public:
    virtual ~character_encoder() = default;
    // Writes the shell's bytes for `character` to `out` (room for
    // max_encoded_character bytes) and returns how many. 0: the codeset does
    // not have the character; nothing reaches the shell and the user's
    // terminal gets a BEL. character_kept_back: nothing yet (see holding).
    virtual int encode(const typed_character& character, unsigned char* out) = 0;
    // A character waits after the last encode (its bytes may have been
    // written with those of the character before it).
    virtual bool holding() const { return false; }
    // Writes the waiting character's bytes to `out` (room for
    // max_encoded_character) and returns how many; nothing waits afterwards.
    virtual int release(unsigned char* /*out*/) { return 0; }
    // Writes the shell's bytes for a base character and the combining marks
    // typed after it (valid UTF-8, at most max_cluster_bytes) as the codeset
    // writes the whole text, into `out` (room for max_encoded_character), and
    // returns how many; 0 when it cannot write them as one, and the
    // characters go one by one. Nothing is held before the call.
    virtual int encode_cluster(const unsigned char* /*utf8*/, int /*length*/, unsigned char* /*out*/) { return 0; }
    // The most bytes encode (or release) gives for one character, a
    // character written together with one held before it counted as one.
    virtual int most_bytes_per_character() const { return max_encoded_character; }
};

}  // namespace ttyxlat
