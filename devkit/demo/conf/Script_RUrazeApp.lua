-- The plug-in's script for the demo: the plug-in named Business_RUrazeApp
-- runs conf/Script_RUrazeApp.lua when it starts, and again when the file
-- changes. The demo's day needs nothing of it; it is here so that the
-- plug-in finds its configuration folder, as it does on the platform.
RUrazeDemo = {
  scenario = "A day in a meeting room",
}
