/*
 * Registers the protocol type with the player through a static factory.
 */
#include "protocol_type.h"
#include "registration.h"

SKYREEL_SERVICE(reg_protocol_type) service_factory_single_t<input_protocol_type_lastfm_radio> g_protocol_type;
