#pragma once
// A file in app/ itself is in no room: refused, so that nothing escapes the rooms' order.
