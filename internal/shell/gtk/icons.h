#pragma once

namespace calyra::shell::gtk {

// Makes the application's icon (compiled into the program: the scalable drawing and its 48, 128
// and 256 px renderings) part of the icon theme, so that it shows whether or not the
// application is installed. Main thread, after GTK is initialised.
void registerIcons();

}  // namespace calyra::shell::gtk
