#include "panels/medialib/mediaaddservices.h"

VMediaAddServices& mediaAddServices()
{
    static VMediaAddServices services;
    return services;
}
