// File transfer over FIP messaging, internal side: the steps that
// buskern_read_evt and buskern_read_msg run, the message report accounting
// that ties a SEND_MSG event to the chunk it reports, and the codes.
//
// Chunk on the wire: data bytes 0-2 the chunk index, 3-5 the chunk total
// (24 bits each, most significant byte first), then the payload. Chunk 0
// carries the file's base name, chunks 1 to total the file's bytes, 250 a
// chunk.
#ifndef BUSKERN_FILETRANSFER_H
#define BUSKERN_FILETRANSFER_H

#include <time.h>

#include "BusKernTypes.h"

#define BK_ERR_EVENT_DEFINITION 0x30008006u  // "Invalid event definition parameter."
#define BK_ERR_FT_TIMEOUT 0x3000800Cu        // "File transfer timeout."
#define BK_ERR_FT_FILE_OPEN 0x3000800Bu      // "The file is already allocated."
#define BK_ERR_FT_BUSY 0x3000800Du           // "A transfer is already in progress."
#define BK_ERR_FT_RETRIES 0x3000800Eu        // "Transfer retries exceeded limit."
#define BK_ERR_FT_FILE_NAME 0x3000800Fu      // "Error in retrieving file name."
#define BK_ERR_FT_ABORTED 0x30008010u        // "Transfer aborted by user."
#define BK_ERR_FT_RENAME 0x30008011u         // "File renaming error."
#define BK_ERR_FT_READ 0x30008012u           // "Error in file reading."
#define BK_ERR_FT_WRITE 0x30008013u          // "Error in file writing."
#define BK_ERR_FT_EOF 0x30008014u            // "End of file reached."
#define BK_ERR_FT_NOT_ENABLED 0x30008015u    // "The specified message doesn't support file transfer."
#define BK_ERR_FT_CHUNK_LOST 0x30008016u     // "Chunks lost during file reception."

// Chunk layout inside the message data.
#define FT_CHUNK_HEADER 6
#define FT_CHUNK_MAX_INDEX 0xFFFFFFu
// Emitted length words count the six address bytes too.
#define FT_ADDRESS_BYTES 6
#define FT_TEMP_SUFFIX ".dltemp"
// Seconds a reception may wait for its next chunk.
#define FT_RECEPTION_TIMEOUT 5.0
// Attempts of one chunk before the emission gives up.
#define FT_MAX_ATTEMPTS 10

namespace buskern {

// The event a buskern_read_evt call read, if any.
struct ReadEvent {
    bool read;
    uint16_t code;
    uint16_t parameter;
};

// Counts a message queued by buskern_write_msg: its SEND_MSG report will come.
void noteMessageQueued(buskern_device_handle session);
// Uncounts the messages a purge removed: their reports will never come.
void noteMessagesPurged(buskern_device_handle session, uint16_t count);
// Seconds the chunk in flight may wait for its SEND_MSG report when
// `reports_ahead` reports of earlier messages are due before it.
double chunkReportBound(buskern_device_handle session, uint32_t reports_ahead);
// The longer macrocycle of an arbiter station, in seconds; 0 for others.
double macrocycleSeconds(const FIP_USERCONF* conf);
// Advances the session's file emission with the event just read; true when
// it ended the emission (buskern_read_evt then returns at once).
bool fileEmissionStep(buskern_device_handle session, const ReadEvent& event);
// Ends every reception that waited too long for its next chunk; none while
// the event just read announces a received message, which may be that chunk.
void fileReceptionTimeouts(buskern_device_handle session, const ReadEvent& event);
// A received message on a connection with file transfer: one chunk.
void fileReceptionChunk(buskern_device_handle session, FIP_MSG_CTX* ctx, const FIP_MSG& msg);

// 24-bit big-endian chunk numbers.
uint32_t getU24(const uint8_t* p);
void putU24(uint8_t* p, uint32_t value);

// The clock of the transfers (seconds); tests may set their own, null
// restores the system clock.
time_t fileTransferNow();
void setFileTransferClock(time_t (*clock)());

} // namespace buskern

#endif
