import './style.css';
import { invoke } from './core';

// Until the full page is built: show the stored settings, which proves the road to the program.
const out = document.getElementById('settings')!;
invoke('load_settings').then(
  (settings) => (out.textContent = JSON.stringify(settings, null, 2)),
  (error) => (out.textContent = String(error)),
);
