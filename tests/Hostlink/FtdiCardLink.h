// The end-to-end card-client suite over the FTDI D2XX transport: the client
// opens port 0 of the D2XX double, whose far end is the simulated card (each
// write goes out as one record, the card's records come back as received
// bytes). The test program links ftd2xx_double before hostlink.
#ifndef TESTS_HOSTLINK_FTDICARDLINK_H
#define TESTS_HOSTLINK_FTDICARDLINK_H

#include <memory>

#include "CardLink.h"
#include "Ftd2xxDouble.h"

class FtdiCardLink : public CardLink {
public:
    FtdiCardLink()
    {
        ftd2xx_double::reset();
        ftd2xx_double::DeviceEntry board;
        board.serial_number = "SIMCARD1";
        board.description = "Simulated card";
        ftd2xx_double::add_device(board);
        ftd2xx_double::attach_card(0, card().port());
    }
    // The double's links go before the card they lead to.
    ~FtdiCardLink() override { ftd2xx_double::reset(); }

    std::unique_ptr<CHostlink> make_client() override { return std::unique_ptr<CHostlink>(new CHostlinkFrameTap(0)); }

protected:
    QDX_ERROR_CODE open(CHostlink& client) override { return client.connect(0); }
};

inline std::unique_ptr<CardLink> make_ftdi_link()
{
    return std::unique_ptr<CardLink>(new FtdiCardLink());
}

#endif
