// The five shipped monospace families, bundled from their npm packages (never fetched from a
// server). The build renames the variable packages' families to the plain names the page uses.
import "@fontsource-variable/jetbrains-mono";
import "@fontsource-variable/fira-code";
import "@fontsource-variable/source-code-pro";
import "@fontsource-variable/roboto-mono";
// IBM Plex Mono has one upright face (400); only the subsets the page ships.
import "@fontsource/ibm-plex-mono/cyrillic-ext-400.css";
import "@fontsource/ibm-plex-mono/cyrillic-400.css";
import "@fontsource/ibm-plex-mono/vietnamese-400.css";
import "@fontsource/ibm-plex-mono/latin-ext-400.css";
import "@fontsource/ibm-plex-mono/latin-400.css";
