#pragma once

struct _XDisplay;

// libX11 ends the program when a connection's server goes away. A connection registered here
// survives instead: the call in progress returns with an error and OnLost(Self) runs, so the
// owner can connect afresh. Other connections keep the handler that was there before.
void SurviveLostServer(_XDisplay* Display, void (*OnLost)(void* Self), void* Self);
// Call right after closing a registered connection: the close itself may find the server gone.
void ForgetLostServer(_XDisplay* Display);
