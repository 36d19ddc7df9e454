// buskern_mnemo: station 0 or station 1 of the two-station sample network,
// exchanging pump values with the other station by tag name.
//
//   buskern_mnemo device_type device_index station_number station_speed
#include "TagSample.h"

int main(int argc, char** argv)
{
    return tag_sample_main(argc, argv, "buskern_mnemo", nullptr);
}
