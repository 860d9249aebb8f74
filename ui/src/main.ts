import './style.css';
import { startPage } from './page/startup';

startPage();
