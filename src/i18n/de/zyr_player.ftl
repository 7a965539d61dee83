# Main menu
add-files = Datei(en) hinzufügen
toggle-play-pause = Abspielen/Pausieren
stop = Stop
next-frame = Nächstes Bild
    .desc = Springe zum nächsten Videobild
previous-uri = Vorherige Datei
next-uri = Nächste Datei
volume = Lautstärke
speed = Geschwindigkeit
increase = Erhöhen
decrease = Verringern
reset = Zurücksetzen
audio-track = Audiospur
about = Über ZYR Player
third-party-licenses = Lizenzen von Drittanbietern
quit = Beenden
