#pragma once

// The design columns of a Mnemonic row that the mnemonic tables read, each
// through the display role.
namespace MnemoDesignColumn {
enum : int {
    Name = 0,
    ItemClass = 2,
    DataType = 59,
    Endianness = 60,
    Description = 61,
    Pixmap = 62,
    StartBit = 63,
    StopBit = 64,
    ByteSize = 65
};
}  // namespace MnemoDesignColumn
